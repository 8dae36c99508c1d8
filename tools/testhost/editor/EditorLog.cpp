/*
 * Reads the plug-in's HTML debug log back into rows and watches them while the message loop runs.
 * readRows parses the whole file on every call. The waits call it again after each pump:
 * waitForPage until pageAskedForState holds, and waitUntilSeen until the newest "Page seen" row
 * matches. printRows uses the caller's rowsShown cursor so that each row is printed at most once
 * across all these calls.
 */
#include "EditorLog.h"

#include "tools/testhost/HostedPlugin.h"

#include <algorithm>
#include <iostream>

namespace testhost
{
namespace
{
juce::String unescape (juce::String text)
{
    // "&amp;" goes last, so that an escaped entity such as "&amp;lt;" comes back as "&lt;" rather
    // than being decoded twice into "<".
    return text.replace ("&lt;", "<")
        .replace ("&gt;", ">")
        .replace ("&quot;", "\"")
        .replace ("&#39;", "'")
        .replace ("&amp;", "&");
}
} // namespace

std::vector<LogRow> readRows (const juce::File& log)
{
    std::vector<LogRow> rows;
    juce::StringArray lines;
    // A log that cannot be read loads as an empty string, which gives no lines and so no rows.
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto afterTitle = line.fromFirstOccurrenceOf ("title='", false, false);
        // Lines without a title attribute are not rows (the page's head and other markup), and are
        // skipped.
        if (afterTitle.isEmpty())
            continue;
        const auto category = afterTitle.upToFirstOccurrenceOf ("'", false, false);
        const auto messageCell = afterTitle.fromFirstOccurrenceOf ("</div><div style='", false, false)
                                     .fromFirstOccurrenceOf ("'>", false, false);
        rows.push_back (
            {unescape (category), unescape (messageCell.upToLastOccurrenceOf ("</div>", false, false)
                                                .upToLastOccurrenceOf ("</div>", false, false))});
    }
    return rows;
}

bool pageAskedForState (const std::vector<LogRow>& rows)
{
    bool open = false, resized = false;
    for (const auto& row : rows)
    {
        // Each initialise or release starts afresh, so only the newest editor counts. For example,
        // Initialised, Released, Initialised, Resized gives true, while Initialised, Resized,
        // Released gives false.
        if (row.message == "Initialised interface" || row.message == "Released interface")
        {
            open = row.message == "Initialised interface";
            resized = false;
        }
        else if (open && row.message.startsWith ("Resized interface: "))
            resized = true;
    }
    return open && resized;
}

void printRows (const std::vector<LogRow>& rows, size_t& rowsShown)
{
    for (size_t i = rowsShown; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // The tests run in this order, so a console row is always printed as CONSOLE, even when
        // its text starts with one of the other prefixes.
        if (row.category == "console")
            std::cout << "CONSOLE " << row.message << std::endl;
        else if (row.message.startsWith ("Failed to load resource "))
            std::cout << "MISSING " << row.message.fromFirstOccurrenceOf ("resource ", false, false)
                      << std::endl;
        else if (row.message.startsWith ("Opening: "))
            std::cout << "OPENING " << row.message.fromFirstOccurrenceOf (": ", false, false) << std::endl;
        else if (row.message.startsWith ("Page seen: "))
            std::cout << "SEEN " << row.message.fromFirstOccurrenceOf (": ", false, false) << std::endl;
    }
    // max keeps the cursor from moving back when a later read finds fewer rows, so that rows
    // already shown are not printed again.
    rowsShown = std::max (rowsShown, rows.size());
}

bool waitForPage (const juce::File& log, int timeoutMs, size_t& rowsShown)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    for (;;)
    {
        // Pumps before the first read, so even a timeout of 0 gets one pass. The deadline is
        // checked only after that pass's read.
        HostedPlugin::pumpMessages (100);
        const auto rows = readRows (log);
        printRows (rows, rowsShown);
        if (pageAskedForState (rows))
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
    }
}

bool waitUntilSeen (const juce::File& log, bool seen)
{
    const auto told = [&log, seen]
    {
        const auto rows = readRows (log);
        // Only the newest "Page seen" row decides: one that reports the other state gives false,
        // not a search further back.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (row->message.startsWith ("Page seen: "))
                return row->message.startsWith (seen ? "Page seen: 1" : "Page seen: 0");
        return false;
    };
    int waited = 0;
    // At most 150 polls, 100 ms apart.
    for (; waited < 15000 && !told(); waited += 100)
        HostedPlugin::pumpMessages (100);
    // This extra second is always pumped, whether the state was seen or not.
    HostedPlugin::pumpMessages (1000);
    return waited < 15000;
}

} // namespace testhost
