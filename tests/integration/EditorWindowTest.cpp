#include "TestHostRunner.h"

#include <gtest/gtest.h>

namespace
{

// The real editor in a real window (WebKitGTK under a virtual X server), opened by the test host the
// way a host opens it: the page is served by the bridge, loads and asks for the plug-in state; closing
// the editor and opening it again works. The screenshot stays in the build tree for people to look at.
TEST (EditorWindow, OpensAtItsDefaultSizeLoadsThePageAndReopens)
{
    const juce::File screenshot (TWV_EDITOR_SCREENSHOT);
    screenshot.deleteFile();
    juce::ChildProcess process;
    ASSERT_TRUE (
        process.start (juce::StringArray{TWV_XVFB_RUN, "-a", "-s", "-screen 0 1400x500x24", TWV_TESTHOST_PATH,
                                         "editor", bundlePath(), "--reopen", "--timeout", "40",
                                         "--screenshot", screenshot.getFullPathName()},
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (120000)) << output;
    EXPECT_EQ (process.getExitCode(), 0u) << output;

    juce::StringArray lines;
    lines.addLines (output);
    juce::StringArray reports;
    for (const auto& line : lines)
        if (line.startsWith ("EDITOR ") || line.startsWith ("LOADED") || line.startsWith ("NOT LOADED") ||
            line.startsWith ("CONSOLE ") || line.startsWith ("MISSING "))
            reports.add (line);
    EXPECT_EQ (reports.joinIntoString ("|"), "EDITOR 1200x322|LOADED|EDITOR 1200x322|LOADED") << output;
    EXPECT_GT (screenshot.getSize(), 0) << output;
}

} // namespace
