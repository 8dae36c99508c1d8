/*
 * Writes the debug log, an HTML file of styled rows in the data folder, switched on when that file
 * existed at load. loadState latches the switch and a time origin once. Each public writer checks
 * the switch, builds its row through LogRows and appends it through writeToLog, which opens and
 * closes the file on every write. restartLog empties the file and then writes three Info rows.
 */
#include "services/DebugLog.h"

#include "services/DataFolder.h"
#include "services/LogRows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ZK
{
namespace
{
// Rows are buffered whole so that each reaches the file in one append.
constexpr std::size_t writeBufferSize = 16384;

std::int64_t nowMillis()
{
    return juce::Time::currentTimeMillis();
}

std::filesystem::path toPath (const juce::File& file)
{
    const auto utf8 = file.getFullPathName().toStdString();
    // Built from UTF-8 bytes as char8_t, so a non-ASCII path is not read in the narrow system
    // encoding.
    return std::filesystem::path (std::u8string (utf8.begin(), utf8.end()));
}

bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file (toPath (file), error);
}

struct LoadState
{
    bool logEnabled;
    std::int64_t timeOrigin;
};

const LoadState& loadState()
{
    // Made once, on first use, under the static-initialisation guard; later calls only read it.
    static const LoadState state{isRegularFile (logFilePath()), nowMillis()};
    return state;
}

// Latches the switch and the time origin while the library loads, before any plug-in object exists.
[[maybe_unused]] const bool latchedAtLoad = (loadState(), true);

void writeToLog (const std::string& text, std::ios::openmode mode)
{
    const auto file = logFilePath();
    if (file == juce::File())
        return;
    // At least the row's size, so a row longer than 16384 bytes still fits the buffer whole.
    std::vector<char> buffer (std::max (writeBufferSize, text.size()));
    std::ofstream out;
    out.rdbuf()->pubsetbuf (buffer.data(), static_cast<std::streamsize> (buffer.size()));
    out.open (toPath (file), std::ios::binary | mode);
    // When the file cannot be opened, the row is lost without notice.
    if (!out)
        return;
    out.write (text.data(), static_cast<std::streamsize> (text.size()));
}

void writeRow (std::string_view messageHtml, int type, const std::string& category)
{
    if (!isLogEnabled())
        return;
    // The elapsed time counts from the latch: a row written 1.532 s after load shows 1532.
    writeToLog (LogRows::row (messageHtml, type, category, nowMillis() - loadState().timeOrigin),
                std::ios::app);
}
} // namespace

bool isLogEnabled()
{
    return loadState().logEnabled;
}

void writeLogLine (const std::string& message, int type, const std::string& category)
{
    if (!isLogEnabled())
        return;
    // The switch is read before escaping, so nothing allocates while the log is off.
    writeRow (LogRows::escapeHtml (message), type, category);
}

void logMessage (const std::string& message, const std::string& category)
{
    writeLogLine (message, LogLevel::Trace, category);
}

void logError (const std::string& message, const std::string& category)
{
    writeLogLine (message, LogLevel::Error, category);
}

void dumpAudioBuffer (const juce::AudioBuffer<float>& buffer)
{
    if (!isLogEnabled())
        return;
    logMessage (LogRows::bufferHeader (buffer), {});
    // The picture is markup of our own (glyph entities): written as it is.
    writeRow (LogRows::bufferPicture (buffer), LogLevel::Trace, {});
}

void resetLogFile()
{
    // A truncating open with no text, so afterwards the file exists and is empty.
    writeToLog ({}, std::ios::trunc | std::ios::out);
}

void restartLog()
{
    if (!isLogEnabled())
        return;
    resetLogFile();
    // These rows have an empty category, so each shows the milliseconds since load.
    writeLogLine (juce::Time::getCurrentTime().toISO8601 (true).toStdString(), LogLevel::Info, {});
    writeLogLine (std::string (productName) + " v" + frameworkVersionString().toStdString(), LogLevel::Info,
                  {});
    writeLogLine (std::string (juce::PluginHostType().getHostDescription()) + " on " +
                      juce::SystemStats::getOperatingSystemName().toStdString() + " x64",
                  LogLevel::Info, {});
}

} // namespace ZK
