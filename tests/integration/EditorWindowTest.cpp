#include "TestHostRunner.h"

#include <gtest/gtest.h>

namespace
{

struct EditorRun
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

// The test host's editor command under a virtual X server of its own. xvfb-run picks a free display by
// looking for lock files, so two that start at the same moment (other tests, other builds on the
// machine) may pick the same one and the later fails to start; that run is repeated.
EditorRun runEditorUnderXvfb (const juce::File& screenshot)
{
    EditorRun run;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::ChildProcess process;
        if (!process.start (juce::StringArray{TWV_XVFB_RUN, "-a", "-s", "-screen 0 1400x500x24",
                                              TWV_TESTHOST_PATH, "editor", bundlePath(), "--reopen",
                                              "--timeout", "60", "--screenshot",
                                              screenshot.getFullPathName()},
                            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;
        run.output = process.readAllProcessOutput();
        run.finished = process.waitForProcessToFinish (240000);
        run.exitCode = run.finished ? static_cast<int> (process.getExitCode()) : -1;
        if (!run.output.contains ("Xvfb failed to start"))
            break;
    }
    return run;
}

// The real editor in a real window (WebKitGTK under a virtual X server), opened by the test host the
// way a host opens it: the page is served by the bridge, loads and asks for the plug-in state; closing
// the editor and opening it again works, and so does closing it for good (the host's process ends
// cleanly, which a callback left behind by the closed window would not let it). The screenshot stays in
// the build tree for people to look at.
TEST (EditorWindow, OpensAtItsDefaultSizeLoadsThePageAndReopens)
{
    const juce::File screenshot (TWV_EDITOR_SCREENSHOT);
    screenshot.deleteFile();
    const auto run = runEditorUnderXvfb (screenshot);
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray lines;
    lines.addLines (run.output);
    juce::StringArray reports;
    for (const auto& line : lines)
        if (line.startsWith ("EDITOR ") || line.startsWith ("LOADED") || line.startsWith ("NOT LOADED") ||
            line.startsWith ("CONSOLE ") || line.startsWith ("MISSING "))
            reports.add (line);
    EXPECT_EQ (reports.joinIntoString ("|"), "EDITOR 1200x322|LOADED|EDITOR 1200x322|LOADED") << run.output;
    EXPECT_GT (screenshot.getSize(), 0) << run.output;
}

} // namespace
