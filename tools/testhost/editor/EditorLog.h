#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The plug-in's debug log, which the page reports through: its rows as the checks read them. Message thread.
namespace testhost
{

// One row of the log: category cell, then message cell.
struct LogRow
{
    juce::String category, message;
};

std::vector<LogRow> readRows (const juce::File& log);

// True when the newest editor still open has been resized since it was initialised, which it is when its
// page asks for the plug-in state. Its constructor logs its first size before "Initialised interface", and
// editors made and released before (a host's hasEditor() check makes one) do not count.
bool pageAskedForState (const std::vector<LogRow>& rows);

// Prints the log's rows from rowsShown on that a caller looks for: the page's errors ("CONSOLE <text>"), the
// files it could not get ("MISSING <path>"), the opening's timeline ("OPENING <step> at <ms> ms") and each
// time the editor learnt that its page came on or went off the screen ("SEEN 1|0 at <ms> ms").
void printRows (const std::vector<LogRow>& rows, size_t& rowsShown);

// Waits until the open editor's page has asked for the plug-in state; prints the page's rows logged
// meanwhile (printRows). True when it did within timeoutMs.
bool waitForPage (const juce::File& log, int timeoutMs, size_t& rowsShown);

// Waits up to 15 s until the editor has logged that its page is `seen` (seconds after the change on a
// loaded machine), then for the frame it had begun. False when it never did.
bool waitUntilSeen (const juce::File& log, bool seen);

} // namespace testhost
