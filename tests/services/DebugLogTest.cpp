/*
 * Tests the debug log end to end by running a separate probe program for each case, since the log
 * switch is decided once when the process loads. Each test gets a fresh temporary data folder,
 * points the probe at it through TWV_TEST_DATA_FOLDER, and then reads back log.html. rowsOf splits
 * the file into CR LF rows, and cellsOf reduces a row to its category and message so that rows
 * with a changing number can be matched by pattern.
 */
#include "services/DebugLog.h"

#include "tools/support/UniqueFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <regex>

namespace
{
// A temporary data folder and the probe program that runs one log case in it.
class DebugLogProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new folder per test keeps one case's log file out of the next.
        folder = makeUniqueTempFolder ("twv-log-test");
        ASSERT_TRUE (folder.isDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Runs the probe with the data folder set; returns what it printed.
    std::string runProbe (const char* step)
    {
        juce::ChildProcess probe;
        // Running through env sets the variable only for the child, so the test process keeps its
        // own data folder.
        const juce::StringArray command{"/usr/bin/env", "TWV_TEST_DATA_FOLDER=" + folder.getFullPathName(),
                                        TWV_LOG_PROBE, step};
        EXPECT_TRUE (probe.start (command, juce::ChildProcess::wantStdOut));
        // Output is read to the end before waiting, so a probe that prints and then exits is not
        // left blocked on a full pipe.
        const auto output = probe.readAllProcessOutput().trim();
        EXPECT_TRUE (probe.waitForProcessToFinish (30000));
        // A nonzero code also catches an unknown step, for which the probe returns 2.
        EXPECT_EQ (probe.getExitCode(), 0u);
        return output.toStdString();
    }

    juce::File log() const { return folder.getChildFile ("log.html"); }

    juce::File folder;
};

// Each row keeps its CR LF ending, so rows can be compared byte for byte.
std::vector<std::string> rowsOf (const juce::File& file)
{
    std::vector<std::string> rows;
    const auto text = file.loadFileAsString().toStdString();
    std::size_t start = 0;
    for (auto end = text.find ("\r\n"); end != std::string::npos; end = text.find ("\r\n", start))
    {
        rows.push_back (text.substr (start, end + 2 - start));
        start = end + 2;
    }
    // Text left after the last CR LF leaves start short of the size and fails here.
    EXPECT_EQ (start, text.size()) << "every row ends in CR LF";
    return rows;
}

std::string cellsOf (const std::string& row)
{
    // Category text and message of a row, "category|message".
    static const std::regex cells ("title='([^']*)'>([^<]*)</div><div style='[^']*'>(.*)</div></div>\r\n");
    // Group 1 is the title attribute, group 2 the visible category and group 3 the message; a row
    // whose title and visible text differ counts as malformed.
    std::smatch m;
    if (!std::regex_search (row, m, cells) || m[1] != m[2])
        return "malformed: " + row;
    return m[1].str() + "|" + m[3].str();
}

TEST_F (DebugLogProcess, WithLogFilePresentRowsAreAppended)
{
    // Content already in the file must survive, which shows the probe appends rather than
    // rewrites.
    ASSERT_TRUE (log().replaceWithText ("<p>kept</p>\r\n"));
    EXPECT_EQ (runProbe ("write"), "enabled");

    const auto rows = rowsOf (log());
    // The kept line, the two writeLogLine rows, then the buffer header and the buffer picture.
    ASSERT_EQ (rows.size(), 5u);
    EXPECT_EQ (rows[0], "<p>kept</p>\r\n");
    EXPECT_EQ (rows[1],
               "<div style='display:flex; flex-direction: row; font-size: 11px; font-family: sans-serif;'>"
               "<div style='width: 8em; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; "
               "padding-right: 1em; color: rgb(0, 150, 100);' title='Track 1'>Track 1</div>"
               "<div style='color: rgb(0, 150, 100);'>Registered editor</div></div>\r\n");
    // Markup in the category and in the message is text.
    EXPECT_EQ (
        cellsOf (rows[2]),
        "&lt;script&gt;alert(1)&lt;/script&gt;|&lt;img src=x onerror=alert(1)&gt; &amp; &quot;q&quot;");
    // Buffer rows carry a number where a named category would be, hence the digits pattern.
    EXPECT_TRUE (std::regex_match (cellsOf (rows[3]), std::regex ("[0-9]+\\|4 channels of 512 samples")))
        << rows[3];
    EXPECT_TRUE (std::regex_match (cellsOf (rows[4]), std::regex ("[0-9]+\\|Ch\\. 1 &#9607;(&#12288;){7}")))
        << rows[4];
}

TEST_F (DebugLogProcess, BackendConstructionRestartsTheLog)
{
    // Here the old content must be gone: constructing the backend starts the file again with three
    // rows, a timestamp, the product version and the platform.
    ASSERT_TRUE (log().replaceWithText ("old rows\r\n"));
    EXPECT_EQ (runProbe ("restart"), "enabled");

    const auto rows = rowsOf (log());
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_TRUE (
        std::regex_match (cellsOf (rows[0]), std::regex ("[0-9]+\\|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{"
                                                         "2}:[0-9]{2}\\.[0-9]{3}(Z|[+-][0-9]{2}:[0-9]{2})")))
        << rows[0];
    EXPECT_TRUE (
        std::regex_match (cellsOf (rows[1]), std::regex ("[0-9]+\\|Tarnwell Reverb v1\\.0\\.4\\.0")));
    EXPECT_TRUE (std::regex_match (cellsOf (rows[2]), std::regex ("[0-9]+\\|.+ on Linux x64")));
    // The timestamp row carries the black message colour.
    EXPECT_NE (rows[0].find ("color: rgb(0, 0, 0);"), std::string::npos);
}

TEST_F (DebugLogProcess, LogStaysOffWithoutARegularLogFileAtLoad)
{
    // Missing at load, created by the process itself afterwards: nothing is written.
    EXPECT_EQ (runProbe ("create-then-write"), "disabled");
    // The probe created the file itself after load, so the file exists but stays empty.
    EXPECT_TRUE (log().existsAsFile());
    EXPECT_EQ (log().getSize(), 0);

    // A folder named log.html: off, and nothing appears beside or inside it.
    ASSERT_TRUE (log().deleteFile());
    ASSERT_TRUE (log().createDirectory());
    EXPECT_EQ (runProbe ("write"), "disabled");
    EXPECT_EQ (runProbe ("restart"), "disabled");
    // Only log.html itself sits in the folder, and nothing was written inside the directory of
    // that name.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (log().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // Missing at load: nothing is created.
    ASSERT_TRUE (log().deleteRecursively());
    EXPECT_EQ (runProbe ("write"), "disabled");
    // With no file at load, the log never creates one.
    EXPECT_FALSE (log().exists());
}

} // namespace
