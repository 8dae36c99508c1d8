#include "TestHostRunner.h"

#include "platform/webview/OpeningCover.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <climits>
#include <map>

namespace
{

struct EditorRun
{
    bool finished = false;
    int exitCode = -1;
    juce::String output;
};

// A command under a virtual X server of its own. xvfb-run picks a free display by looking for lock
// files, so two that start at the same moment (other tests, other builds on the machine) may pick the
// same one and the later fails to start; that run is repeated. A run that hangs (a host stuck waiting on
// a plug-in that never lets it go) fails its test: after 600 s (a sanitizer's build is slow, a hang is
// forever) `timeout` ends its whole process group, and with it the output that reading waits for.
EditorRun runUnderXvfb (const juce::StringArray& command)
{
    constexpr int timedOut = 124, killedAfterTimeOut = 128 + 9;
    EditorRun run;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::StringArray line{"timeout", "--kill-after=10", "600", TWV_XVFB_RUN, "-a", "-s", "-screen 0 1400x500x24"};
        line.addArray (command);
        juce::ChildProcess process;
        if (!process.start (line, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return run;
        run.output = process.readAllProcessOutput();
        run.finished = process.waitForProcessToFinish (30000);
        run.exitCode = run.finished ? static_cast<int> (process.getExitCode()) : -1;
        if (run.exitCode == timedOut || run.exitCode == killedAfterTimeOut)
        {
            run.finished = false;
            run.output << "\n(ended by timeout after 600 s)";
        }
        if (!run.output.contains ("Xvfb failed to start"))
            break;
    }
    return run;
}

// LD_PRELOAD's value that preloads `library` into a test host. A sanitizer's runtime must come before
// any other library of a program built with it (the address sanitizer's refuses to start otherwise), so
// the runtime these tests run with, when there is one, goes first: the test host is built as they are.
juce::String preloading (const juce::String& library)
{
    for (const char* entry : {"__asan_init", "__tsan_init"})
        if (auto* symbol = dlsym (RTLD_DEFAULT, entry))
        {
            Dl_info info{};
            if (dladdr (symbol, &info) != 0 && info.dli_fname != nullptr)
                return juce::String (info.dli_fname) + ":" + library;
        }
    return library;
}

// The test host's editor command. Its waits for the page end as soon as the page is there; the bound
// is for a page that never comes: beside stress-ng on a machine loaded ten times over, pages took over a
// minute to load and a wait of 60 s failed runs that had nothing wrong.
juce::StringArray editorCommand (const juce::StringArray& options, const juce::String& bundle = bundlePath())
{
    juce::StringArray command{TWV_TESTHOST_PATH, "editor", bundle, "--timeout", "180"};
    command.addArray (options);
    return command;
}

EditorRun runEditorUnderXvfb (const juce::StringArray& options, const juce::String& bundle = bundlePath())
{
    return runUnderXvfb (editorCommand (options, bundle));
}

// The editor command with NAME=VALUE `variables` more in the test host's environment.
EditorRun runEditorWithVariables (const juce::StringArray& variables, const juce::StringArray& options = {})
{
    juce::StringArray command{"/usr/bin/env"};
    command.addArray (variables);
    command.addArray (editorCommand (options));
    return runUnderXvfb (command);
}

// The editor command with one variable more in the host's own environment, given through a file (a value
// may be too long for a command line), reporting on its web view.
EditorRun runInspectingWithVariable (const juce::String& name, const juce::String& value)
{
    const ScratchFolder scratch;
    const auto environment = scratch.file ("environment");
    if (!environment.replaceWithText (name + "=" + value + "\n"))
        return {true, -1, "cannot write " + environment.getFullPathName()};
    return runEditorUnderXvfb ({"--env-file", environment.getFullPathName(), "--inspect-web-view"});
}

// The lines of the editor command's report, joined by "|".
juce::String reportOf (const EditorRun& run)
{
    juce::StringArray lines;
    lines.addLines (run.output);
    juce::StringArray reports;
    for (const auto& line : lines)
        for (const char* tag :
             {"EDITOR ", "LOADED", "NOT LOADED", "CONSOLE ", "MISSING ", "KILLED ", "VIEW ", "PARAMETER "})
            if (line.startsWith (tag))
                reports.add (line);
    return reports.joinIntoString ("|");
}

// The line of the output that starts with `tag`, without it; empty without such a line.
juce::String lineAfter (const EditorRun& run, const juce::String& tag)
{
    juce::StringArray lines;
    lines.addLines (run.output);
    for (const auto& line : lines)
        if (line.startsWith (tag))
            return line.substring (tag.length());
    return {};
}

// Every line of the output that starts with `tag`, whole, in order.
juce::StringArray linesStartingWith (const EditorRun& run, const juce::String& tag)
{
    juce::StringArray lines, found;
    lines.addLines (run.output);
    for (const auto& line : lines)
        if (line.startsWith (tag))
            found.add (line);
    return found;
}

// The figure that starts that line; -1 without such a line.
int figureAfter (const EditorRun& run, const juce::String& tag)
{
    const auto rest = lineAfter (run, tag);
    return rest.isEmpty() ? -1 : rest.getIntValue();
}

// A screenshot of the page as WebKit painted it: textured, with hundreds of colours, none covering half
// of it (the window's own background, a blank web view or the editor's message are a few flat colours).
::testing::AssertionResult showsThePage (const juce::File& screenshot)
{
    const auto image = juce::ImageFileFormat::loadFrom (screenshot);
    if (!image.isValid())
        return ::testing::AssertionFailure() << "no screenshot";
    std::map<juce::uint32, int> counts;
    int most = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = std::max (most, ++counts[image.getPixelAt (x, y).getARGB()]);
    const auto pixels = image.getWidth() * image.getHeight();
    if (counts.size() > 100 && most * 2 <= pixels)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << counts.size() << " colours, the commonest on " << most << " of "
                                         << pixels << " pixels";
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
    const auto run = runEditorUnderXvfb ({"--reopen", "--screenshot", screenshot.getFullPathName()});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED|EDITOR 1200x322|LOADED") << run.output;
    EXPECT_GT (screenshot.getSize(), 0) << run.output;
    EXPECT_TRUE (showsThePage (screenshot)) << run.output;
}

// A host on GTK 2 (as Ardour is: GTK 2 loaded into its process and initialised before any plug-in) with
// the bundle installed as a user installs it, copied into a folder of plug-ins elsewhere: the page shows,
// from the web view's program the bundle carries, and nothing complains about two GTKs in one process.
TEST (EditorWindow, AGtk2HostShowsThePageFromAnInstalledCopyOfTheBundle)
{
    const ScratchFolder scratch;
    const auto installed = scratch.file (".vst3").getChildFile (juce::File (bundlePath()).getFileName());
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    // As tools/demo.sh installs it (cp keeps the programs' modes).
    juce::ChildProcess copy;
    ASSERT_TRUE (copy.start (juce::StringArray{"cp", "-R", bundlePath(), installed.getFullPathName()}));
    ASSERT_TRUE (copy.waitForProcessToFinish (60000));
    ASSERT_EQ (copy.getExitCode(), 0u);
    const auto screenshot = scratch.file ("gtk2-host.png");
    const auto run = runEditorUnderXvfb ({"--gtk2", "--screenshot", screenshot.getFullPathName()},
                                         installed.getFullPathName());
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("GTK 2 initialised")) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
    EXPECT_FALSE (run.output.contains ("Gtk-ERROR")) << run.output;
    EXPECT_TRUE (showsThePage (screenshot)) << run.output;
}

// A host killed (a crash, kill -9) with the editor open: every process the plug-in started (the web
// view's and WebKit's own under it) is gone within 2 s, none left running on its own.
TEST (EditorWindow, NoProcessOutlivesAKilledHostByMoreThanTwoSeconds)
{
    // The host's descendants, found by their parents; a zombie (waiting for init to collect it) has ended.
    const auto script = juce::String (R"sh(
out="$(mktemp)"
"$0" editor "$1" --timeout 60 --hold 60 > "$out" 2>&1 &
host=$!
for i in $(seq 600); do grep -q HOLDING "$out" && break; sleep 0.1; done
cat "$out"
descendants() { for c in $(ps -o pid= --ppid "$1"); do echo "$c"; descendants "$c"; done; }
ours="$(descendants $host)"
echo "OURS $(echo $ours | wc -w)"
kill -9 $host
sleep 2
for p in $ours; do
  state="$(awk '{print $3}' /proc/$p/stat 2>/dev/null)"
  [ -n "$state" ] && [ "$state" != Z ] && echo "LEFT $p $(cat /proc/$p/comm) $state" && kill -9 $p
done
rm -f "$out"
echo DONE)sh");
    const auto run = runUnderXvfb ({"/bin/sh", "-c", script, TWV_TESTHOST_PATH, bundlePath()});
    ASSERT_TRUE (run.finished) << run.output;
    ASSERT_TRUE (run.output.contains ("HOLDING")) << run.output;
    EXPECT_FALSE (run.output.contains ("OURS 0")) << run.output;
    EXPECT_TRUE (run.output.contains ("DONE")) << run.output;
    EXPECT_FALSE (run.output.contains ("LEFT ")) << run.output;
}

// What an opening, filmed (a frame every 100 ms or so, from the editor's first paint until its page has
// loaded and the window has held one painted picture for 1.5 s), showed in turn: "blank" (the editor's
// background colour alone), "cover" (that background with the product's name and the moving bar, each
// placed and drawn as the cover's layout says: the name's picture to the pixel, the line whole), "page"
// (the page as it finally stands, whole), or "BLACK" (the web view's window before WebKit paints), "OTHER"
// (the page painted before its fonts and images, half-drawn, or a cover drawn another way). Each entry
// names the first frame of a run.
juce::StringArray filmedOpening (const juce::StringArray& options)
{
    const ScratchFolder scratch;
    const auto folder = scratch.file ("frames");
    auto command = options;
    command.addArray ({"--record", folder.getFullPathName()});
    const auto run = runEditorUnderXvfb (command);
    if (!run.finished || run.exitCode != 0)
        return {"RUN FAILED " + run.output};
    auto files = folder.findChildFiles (juce::File::findFiles, false, "frame-*.png");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    if (files.size() <= 3)
        return {"TOO FEW FRAMES " + run.output};
    const auto last = juce::ImageFileFormat::loadFrom (files.getLast());
    if (!showsThePage (files.getLast()))
        return {"NO PAGE AT THE END " + files.getLast().getFileName()};
    const juce::Colour background (0xff1e1f20);
    const auto title = juce::ImageFileFormat::loadFrom (juce::File (TWV_OPENING_TITLE));
    const auto parts =
        ZK::openingCover::layout (last.getWidth(), last.getHeight(), title.getWidth(), title.getHeight(), 0);
    const auto inside = [] (const ZK::openingCover::Box& box, int x, int y)
    { return x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height; };
    juce::StringArray seen;
    for (const auto& file : files)
    {
        const auto frame = juce::ImageFileFormat::loadFrom (file);
        if (frame.getBounds() != last.getBounds())
            return {"FRAME OF ANOTHER SIZE " + file.getFileName()};
        int backgroundPixels = 0, blackPixels = 0, changed = 0, titleWrong = 0, lineWrong = 0,
            outsideCover = 0;
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
            {
                const auto pixel = frame.getPixelAt (x, y);
                backgroundPixels += pixel == background ? 1 : 0;
                blackPixels += pixel == juce::Colours::black ? 1 : 0;
                changed += pixel != last.getPixelAt (x, y) ? 1 : 0;
                if (inside (parts.title, x, y))
                    titleWrong += pixel != title.getPixelAt (x - parts.title.x, y - parts.title.y) ? 1 : 0;
                else if (inside (parts.line, x, y))
                    lineWrong += pixel != juce::Colour (ZK::openingCover::lineColour) &&
                                         pixel != juce::Colour (ZK::openingCover::segmentColour)
                                     ? 1
                                     : 0;
                else
                    outsideCover += pixel != background ? 1 : 0;
            }
        const auto pixels = frame.getWidth() * frame.getHeight();
        const auto kind = backgroundPixels == pixels                   ? "blank"
                          : titleWrong + lineWrong + outsideCover == 0 ? "cover"
                          : changed * 100 <= pixels                    ? "page"
                          : blackPixels * 2 > pixels                   ? "BLACK"
                                                                       : "OTHER";
        if (seen.isEmpty() || !seen[seen.size() - 1].startsWith (kind))
            seen.add (juce::String (kind) + " from " + file.getFileNameWithoutExtension());
    }
    return seen;
}

// Whether an opening showed nothing but the background, then (past two seconds) one cover drawn one way
// with no blank between, then the page for good.
::testing::AssertionResult opensCleanly (const juce::StringArray& seen)
{
    juce::StringArray kinds;
    for (const auto& entry : seen)
        kinds.add (entry.upToFirstOccurrenceOf (" ", false, false));
    const auto joined = kinds.joinIntoString (",");
    if (joined == "blank,page" || joined == "blank,cover,page")
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << seen.joinIntoString ("\n");
}

// An opening as quick as an idle machine gives.
TEST (EditorWindow, AnOpeningShowsTheBackgroundAndThenTheWholePageOnly)
{
    EXPECT_TRUE (opensCleanly (filmedOpening ({})));
}

// An opening slower than two seconds (the web view's process held up for three, as a busy machine holds
// it): the cover, drawn by the editor first and by the web view's program once the page has asked for the
// plug-in state, shows from its first frame until the page, never blank between and never drawn two ways.
TEST (EditorWindow, ASlowOpeningShowsOneCoverUntilThePage)
{
    const auto seen = filmedOpening ({"--stall-web-view", "3"});
    EXPECT_TRUE (opensCleanly (seen));
    EXPECT_TRUE (seen.size() == 3 && seen[1].startsWith ("cover ")) << seen.joinIntoString ("\n");
}

// The page's resize grip dragged outwards in four steps, the page held up at each until the window has
// been looked at (as a loaded machine holds it up for a while): the window grows at every step and never
// shows black or white at its right or bottom edge, neither where the X server fills the web view's window
// by itself (what a resize added, exposed again as a window manager's frame leaves it) nor once the web view
// has painted it without WebKit's frame of the new size (WebKit paints nothing past its last frame's edge).
// Once let go, the settled page fills the window.
TEST (EditorWindow, AGripDraggedInStepsShowsNoBandAtTheWindowsEdges)
{
    // A machine loaded many times over opens the page in a minute or more.
    const auto run = runEditorUnderXvfb ({"--timeout", "300", "--drag-grip", "4"});
    ASSERT_TRUE (run.finished) << run.output;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto steps = linesStartingWith (run, "STEP ");
    ASSERT_EQ (steps.size(), 4) << run.output;
    juce::String lastSize = "1200x322";
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.toStdString());
        const auto words = juce::StringArray::fromTokens (step, " ", "");
        ASSERT_EQ (words.size(), 10);
        EXPECT_GT (words[3].getIntValue(), lastSize.getIntValue()); // the width, before the "x"
        lastSize = words[3];
        EXPECT_EQ (words.joinIntoString (" ", 4, 3), juce::String ("SERVER 0 0"));
        EXPECT_EQ (words.joinIntoString (" ", 7, 3), juce::String ("PAINTED 0 0"));
    }
    EXPECT_EQ (lineAfter (run, "DRAGGED WINDOW "), lastSize + " BAND 0 0 PAINTED 1") << run.output;
}

// The share of one core a command took in one of the editor command's "CPU <state> ..." lines; -1 when
// the line or the command is missing.
double cpuShare (const juce::String& output, const juce::String& state, const juce::String& command)
{
    juce::StringArray lines;
    lines.addLines (output);
    for (const auto& line : lines)
        if (line.startsWith ("CPU " + state + " "))
            for (const auto& entry : juce::StringArray::fromTokens (line, " ", ""))
                if (entry.startsWith (command + "="))
                    return entry.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
    return -1.0;
}

// The test host's editor under openbox with `options` (after its own: the page's wait, and --play).
EditorRun runUnderOpenbox (const juce::String& options)
{
    const auto script = juce::String (R"sh(
command -v openbox >/dev/null || { echo "NO WINDOW MANAGER openbox"; exit 1; }
openbox >/dev/null 2>&1 &
wm=$!
for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
"$0" editor "$1" --timeout 60 )sh") + options + R"sh(
status=$?
kill $wm
exit $status)sh";
    return runUnderXvfb ({"/bin/sh", "-c", script, TWV_TESTHOST_PATH, bundlePath()});
}

// The SEEN values the editor logged, in order ("1" the page came on the screen, "0" it went off).
juce::StringArray seenChanges (const EditorRun& run)
{
    juce::StringArray seen;
    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("SEEN "))
            seen.add (line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false));
    return seen;
}

// Audio playing in real time through the plug-in with its editor open under a desktop's window manager,
// then the window minimised (the manager takes it off the screen, as a host does a closed plug-in window;
// the editor and its web view stay): while nobody can see the page, WebKit's page process rests, however
// busy the meters are. It used to draw them at the editor's tick for nobody, most of a core. The share is
// read from /proc over five seconds; the limit leaves room for a loaded machine. While the page shows,
// each meter frame repaints only the visualisation and what lies under it, not a blur of the whole
// screen's frame: that repaint alone once cost three quarters of a core.
TEST (EditorWindow, WhileAudioPlaysAMinimisedEditorsPageRests)
{
    const auto run = runUnderOpenbox ("--play --cpu 5");
    ASSERT_TRUE (run.finished) << run.output;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The comm name /proc gives WebKitWebProcess (cut at 15 characters).
    const auto shown = cpuShare (run.output, "SHOWN", "WebKitWebProces");
    const auto hidden = cpuShare (run.output, "HIDDEN", "WebKitWebProces");
    ASSERT_GE (shown, 0.0) << run.output;
    ASSERT_GE (hidden, 0.0) << run.output;
    EXPECT_LT (shown, 50.0) << run.output;
    EXPECT_LT (hidden, 10.0) << run.output;
}

// A host's automation curve moves Decay before every block while nothing plays: the page's knob turns while
// it shows; taken off the screen, the page is sent none of it and rests (it used to be sent every change and
// draw it for nobody, half a core), whichever way the window went: minimised by the window manager,
// withdrawn by its host (a JUCE host's setVisible (false), after which the window manager unmanages it and
// destroys its frame; the page used to go on as if shown) or wholly covered by another program's window
// (which used to cost as much as shown). What the page's processes use together (the web view's program,
// WebKit's page and network processes) is read from /proc over five seconds; shown, Decay alone costs them
// 13 % and more of a core, hidden about 1 %; the limit leaves room for a machine loaded ten times over (where
// a hidden page read 5.8 %).
class HiddenEditorsPage : public testing::TestWithParam<const char*>
{
};

TEST_P (HiddenEditorsPage, RestsWhileAHostAutomatesAKnob)
{
    const auto run = runUnderOpenbox (juce::String ("--play --silence --sweep Decay --every-block --cpu 5 --hide ") +
                                      GetParam());
    ASSERT_TRUE (run.finished) << run.output;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // The editor learnt from the web view that its page showed, and then that it did not.
    const auto seen = seenChanges (run);
    const auto shownAt = seen.indexOf ("1");
    ASSERT_GE (shownAt, 0) << "the page was never seen:\n" << run.output;
    EXPECT_GE (seen.indexOf ("0", false, shownAt + 1), 0) << "the hidden page was still seen:\n" << run.output;
    double hidden = 0.0;
    for (const char* process : {"twv_webview", "WebKitWebProces", "WebKitNetworkPr"})
    {
        const auto share = cpuShare (run.output, "HIDDEN", process);
        ASSERT_GE (share, 0.0) << process << " unmeasured:\n" << run.output;
        hidden += share;
    }
    EXPECT_LT (hidden, 8.0) << run.output;
}

INSTANTIATE_TEST_SUITE_P (EditorWindow, HiddenEditorsPage, testing::Values ("minimise", "withdraw", "cover"));

// A window withdrawn by its host (as a JUCE host's setVisible (false)) and shown again: a parameter moved
// while it was off the screen, which its page was not sent, shows on it once it is back: where the value
// changes the page (its knob), the screen shown again is that of the page shown the value to begin with.
// The meters' faded trails differ from one showing to the next (a hundred pixels or so of the eight hundred
// the value changes); a page still showing the old value differs in nearly all of them. The editor heard
// that the page went and came back. Whether the host plays or has its audio stopped (no block at all, as
// Steinberg's editorhost): the page follows the host, not the patch's reports, which only a block makes.
class WithdrawnEditor : public testing::TestWithParam<const char*>
{
};

TEST_P (WithdrawnEditor, ShownAgainShowsTheValueMovedMeanwhile)
{
    const auto run = runUnderOpenbox (juce::String (GetParam()) + "--hide withdraw --reshow-with Decay=@0.9");
    ASSERT_TRUE (run.finished) << run.output;
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto words = juce::StringArray::fromTokens (lineAfter (run, "RESHOWN "), " ", "");
    ASSERT_EQ (words.size(), 7) << run.output;
    EXPECT_EQ (words.joinIntoString (" ", 0, 3), "SEEN 0 1") << run.output;
    const auto moved = words[4].getIntValue(), left = words[6].getIntValue();
    ASSERT_GT (moved, 200) << "the shown page did not move with Decay:\n" << run.output;
    EXPECT_LT (left * 3, moved) << run.output;
}

// A knob's text field open, a value typed into it, when the host withdraws the window: the page ends the entry
// as Escape does (the value is not taken) and gives the keyboard back, so that shown again the page is as it
// was before the field opened (a field left open showed open, its keyboard wherever the host or the window
// manager had left it), and once the user activates the window the next key reaches the host. A right-click
// entry afterwards lands as ever. Under openbox, as desktops focus windows.
TEST_P (WithdrawnEditor, WithAFieldOpenComesBackWithTheFieldClosedAndKeysForTheHost)
{
    const auto run = runUnderOpenbox (juce::String (GetParam()) + "--timeout 180 --clicks WR");
    ASSERT_TRUE (run.finished) << run.output;
    const auto withdrawn = juce::StringArray::fromTokens (lineAfter (run, "WITHDRAWN TYPED "), " ", "");
    ASSERT_EQ (withdrawn.size(), 13) << run.output;
    const auto before = withdrawn[4];
    EXPECT_EQ (withdrawn[2], before) << "the value typed into the field was taken:\n" << run.output;
    EXPECT_EQ (withdrawn.joinIntoString (" ", 5, 6), "HOST KEYS 0 SEEN 0 1") << run.output;
    // The field open with its digits differs from the page before in about 800 pixels; playing, the meters'
    // faded trails differ by a hundred or so from one showing to the next on a loaded machine.
    EXPECT_LT (withdrawn[12].getIntValue(), 400) << "the field shows open:\n" << run.output;
    EXPECT_EQ (lineAfter (run, "AFTER WITHDRAWN "), "HOST KEYS 1 GOT " + before + " WAS " + before)
        << "the key typed after the window came back did not reach the host:\n" << run.output;
    EXPECT_EQ (linesStartingWith (run, "TYPED ").size(), 1) << run.output;
    EXPECT_TRUE (lineAfter (run, "TYPED ").endsWith (" HOST KEYS 0")) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

INSTANTIATE_TEST_SUITE_P (EditorWindow, WithdrawnEditor, testing::Values ("--play --silence ", ""),
                          [] (const testing::TestParamInfo<const char*>& info)
                          { return *info.param != 0 ? "Playing" : "Stopped"; });

// A fresh X server that has never run a window manager lacks the atoms of its protocols; a host whose X
// errors end it (Xlib's default) opens the editor there, twice.
TEST (EditorWindow, OpensOnAFreshXServerWithoutAWindowManager)
{
    const auto run = runEditorUnderXvfb ({"--bare-display", "--reopen"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED|EDITOR 1200x322|LOADED") << run.output;
}

// A host with no display at all (a render server, a host started over ssh) asks whether there is an
// editor, which makes one whose web view cannot start: the host goes on and answers.
TEST (EditorWindow, AHostWithoutADisplayAsksForTheEditorAndGoesOn)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray{"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                                  TWV_TESTHOST_PATH, "info", bundlePath()},
                                juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    HostRun run;
    run.output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (120000)) << run.output;
    EXPECT_EQ (process.getExitCode(), 0u) << run.output;
    EXPECT_EQ (run.json().getProperty ("hasEditor", {}), juce::var (true)) << run.output;
}

// Making and dropping the editor again and again, each time with its own web view process, ends with
// the host's process ending cleanly.
TEST (EditorWindow, TwentyOpeningsAndClosingsInOneHost)
{
    const auto run = runEditorUnderXvfb ({"--openings", "20"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    juce::StringArray expected;
    for (int i = 0; i < 20; ++i)
        expected.add ("EDITOR 1200x322|LOADED");
    EXPECT_EQ (reportOf (run), expected.joinIntoString ("|")) << run.output;
}

// A host that asks whether there is an editor (JUCE's hosting makes one and drops it at once) and exits:
// WebKit's libraries, loaded into the host, used to be unloaded under a thread of theirs still running,
// which crashed about one such host in ten; and the web view's process, forked from the host, could
// inherit a lock of WebKit's allocator held at that moment and wait on it forever, and the host with it.
// Twenty hosts, one after the other, under one display; a host that hangs is ended after a minute
// (EXIT 124). What a host that did not exit cleanly said is kept, for the failure's message.
TEST (EditorWindow, TwentyHostsThatMakeAndDropTheEditorExitCleanly)
{
    const auto script = juce::String (
        "said=$(mktemp); for i in $(seq 20); do timeout -k 5 60 \"$0\" info \"$1\" >\"$said\" 2>&1; code=$?; "
        "echo \"EXIT $code\"; [ $code -eq 0 ] || { echo \"HOST $i SAID:\"; tail -n 40 \"$said\"; }; done; "
        "rm -f \"$said\"");
    const auto run = runUnderXvfb ({"/bin/sh", "-c", script, TWV_TESTHOST_PATH, bundlePath()});
    ASSERT_TRUE (run.finished) << run.output;
    const auto exits = linesStartingWith (run, "EXIT ");
    juce::StringArray expected;
    for (int i = 0; i < 20; ++i)
        expected.add ("EXIT 0");
    EXPECT_EQ (exits.joinIntoString ("|"), expected.joinIntoString ("|")) << run.output;
}

// The web view's process killed while the editor is open (a crash, the OOM killer): the host goes on,
// its parameters still take values, the editor says in its window that the page cannot be shown and
// why, and closing it and the host works. The screenshot shows the editor's message.
TEST (EditorWindow, AKilledWebViewLeavesTheHostRunningAndTheEditorSayingSo)
{
    const juce::File screenshot (TWV_EDITOR_LOST_SCREENSHOT);
    screenshot.deleteFile();
    const auto run = runEditorUnderXvfb ({"--kill-web-view", "--screenshot", screenshot.getFullPathName()});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto report = reportOf (run);
    EXPECT_TRUE (report.startsWith ("EDITOR 1200x322|LOADED|KILLED ")) << run.output;
    EXPECT_FALSE (report.contains ("KILLED 0")) << run.output;
    EXPECT_TRUE (
        report.contains ("|VIEW ENDED the web view's process was killed (signal 9, SIGKILL)|PARAMETER "))
        << run.output;

    // The message: light text on the dark background that fills the window, where the page was.
    const auto image = juce::ImageFileFormat::loadFrom (screenshot);
    ASSERT_TRUE (image.isValid()) << run.output;
    const juce::Colour background (0xff202124);
    int backgroundPixels = 0, textPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            backgroundPixels += pixel == background ? 1 : 0;
            textPixels += pixel.getBrightness() > 0.7f ? 1 : 0;
        }
    const auto pixels = image.getWidth() * image.getHeight();
    EXPECT_GT (backgroundPixels, pixels * 9 / 10);
    EXPECT_GT (textPixels, 500);
}

// A web view that never answers the end of its socket (its process stopped, as SIGSTOP does, or stuck deep
// in WebKit) holds up nothing of a host that closes the editor and at once removes the plug-in. The close
// ends the web view's group with SIGKILL and waits for nothing. The removal may wait for one thing: as the
// plug-in's JUCE shuts down, the reaper waits for the killed web view to exit so as to reap it (a bounded
// wait, up to 3 s, that ends as soon as it has gone, milliseconds on an idle machine); its work otherwise is
// a removal's, and JUCE's VST3 client takes the plug-in's message thread to disconnect, which must not be
// busy with the web view. No process of the web view's group is left, WebKit's with it. When the close
// returns, every process of the group has had its SIGKILL. Each time is read against the same host's own
// baseline in the same run, which a loaded machine slows alike: a close of an editor whose web view
// answers, and the removal of a plug-in whose editor was never opened, plus, for the removal, the time the
// system took to end the web view after its kill, measured in the same run, as far as it fell into the
// removal (a kill the plug-in holds back counts against the removal, not for it). The allowances are
// fixed: a close or a removal held up a second (what this guards against, seen in a share of runs only,
// hence three hosts) exceeds its allowance even where the baseline takes ten times the 10-30 ms it takes on
// an idle machine. And the view never answers a window manager's size for the host's window with its own:
// a host sends a resizable editor's window back to the editor's size, the window manager imposes its own
// again, and the two resize the window back and forth for as long as it is open.
TEST (EditorWindow, AStuckWebViewHoldsUpNeitherTheEditorsCloseNorThePluginsRemoval)
{
    constexpr int closeAllowanceMs = 600, removalAllowanceMs = 500;
    for (int host = 0; host < 3; ++host)
    {
        SCOPED_TRACE (host);
        const auto run = runEditorUnderXvfb ({"--reopen", "--stop-web-view"});
        ASSERT_TRUE (run.finished) << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        ASSERT_EQ (figureAfter (run, "STOPPED "), 1) << run.output;
        const auto closed = figureAfter (run, "CLOSED IN "), deleted = figureAfter (run, "DELETED IN ");
        const auto answeringClosed = figureAfter (run, "BASE CLOSED IN "),
                   unopenedDeleted = figureAfter (run, "BASE DELETED IN ");
        ASSERT_GE (answeringClosed, 0) << run.output;
        ASSERT_GE (unopenedDeleted, 0) << run.output;
        EXPECT_GE (closed, 0) << run.output;
        EXPECT_LT (closed, 2 * answeringClosed + closeAllowanceMs) << run.output;
        EXPECT_EQ (figureAfter (run, "GROUP UNKILLED AT CLOSE "), 0) << run.output;
        EXPECT_GE (deleted, 0) << run.output;
        const auto exited = figureAfter (run, "WEB VIEW EXITED ");
        ASSERT_GE (exited, 0) << run.output;
        EXPECT_LT (deleted, 2 * unopenedDeleted + exited + removalAllowanceMs) << run.output;
        EXPECT_EQ (figureAfter (run, "GROUP LEFT "), 0) << run.output;
        const auto window = lineAfter (run, "WINDOW ");
        ASSERT_TRUE (window.contains (" AFTER ")) << run.output;
        EXPECT_EQ (window.upToFirstOccurrenceOf (" AFTER ", false, false),
                   window.fromFirstOccurrenceOf (" AFTER ", false, false).upToFirstOccurrenceOf (" ", false, false))
            << run.output;
    }
}

// What a host sets to point its own process at its own libraries and toolkit modules never reaches the
// web view's process; what it needs to show the page does (the display, the home and session folders).
TEST (EditorWindow, TheWebViewGetsNoneOfTheHostsVariablesThatLoadCode)
{
    // Values that change nothing in the host itself: the loader ignores empty ones, the rest name nothing.
    const juce::StringArray loadingCode{"LD_PRELOAD=",
                                        "LD_AUDIT=",
                                        "LD_LIBRARY_PATH=/nonexistent/lib",
                                        "GST_PLUGIN_PATH=/nonexistent/gst",
                                        "GST_PLUGIN_PATH_1_0=/nonexistent/gst",
                                        "GST_PLUGIN_SYSTEM_PATH=/nonexistent/gst",
                                        "GST_PLUGIN_SYSTEM_PATH_1_0=/nonexistent/gst",
                                        "GST_PLUGIN_SCANNER=/nonexistent/gst-plugin-scanner",
                                        "GTK_PATH=/nonexistent/gtk",
                                        "GTK_MODULES=",
                                        "GTK3_MODULES=",
                                        "GTK_IM_MODULE_FILE=/nonexistent/immodules.cache",
                                        "GIO_EXTRA_MODULES=/nonexistent/gio",
                                        "GIO_MODULE_DIR=/nonexistent/gio",
                                        "GDK_PIXBUF_MODULE_FILE=/nonexistent/loaders.cache",
                                        "WEBKIT_INJECTED_BUNDLE_PATH=/nonexistent/webkit",
                                        "WEBKIT_EXEC_PATH=/nonexistent/webkit",
                                        "XDG_CONFIG_DIRS=/nonexistent/xdg",
                                        "XDG_DATA_DIRS=/nonexistent/xdg"};
    juce::StringArray command{"/usr/bin/env", "XDG_CURRENT_DESKTOP=twv-test"};
    command.addArray (loadingCode);
    command.addArray ({TWV_TESTHOST_PATH, "editor", bundlePath(), "--timeout", "60", "--inspect-web-view"});
    const auto run = runUnderXvfb (command);
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    juce::StringArray received;
    received.addTokens (lineAfter (run, "WEB VIEW VARIABLES "), " ", "");
    for (const auto* needed : {"DISPLAY", "HOME", "XDG_CURRENT_DESKTOP"})
        EXPECT_TRUE (received.contains (needed)) << needed << "\n" << run.output;
    for (const auto& variable : loadingCode)
    {
        const auto name = variable.upToFirstOccurrenceOf ("=", false, false);
        EXPECT_FALSE (received.contains (name)) << name << "\n" << run.output;
    }
}

// A packaged host (AppImage, Snap, Flatpak) points the XDG base folders at its own bundle, where GTK finds
// a gtk-3.0/settings.ini whose gtk-modules loads code by path. Neither the system's folders nor the user's,
// given that way, bring such a module into the web view: the page loads, and the module never marks that
// it was loaded.
TEST (EditorWindow, NoGtkModuleNamedInTheHostsXdgFoldersLoadsIntoTheWebView)
{
    for (const auto* variable : {"XDG_CONFIG_DIRS", "XDG_CONFIG_HOME"})
    {
        SCOPED_TRACE (variable);
        const ScratchFolder scratch;
        const auto module = scratch.file ("libmarker.so");
        ASSERT_TRUE (juce::File (TWV_GTK_MARKER_MODULE).copyFileTo (module));
        const auto config = scratch.file ("config");
        ASSERT_TRUE (config.getChildFile ("gtk-3.0/settings.ini").create().wasOk());
        ASSERT_TRUE (config.getChildFile ("gtk-3.0/settings.ini")
                         .replaceWithText ("[Settings]\ngtk-modules=" + module.getFullPathName() + "\n"));
        const auto run = runEditorWithVariables ({juce::String (variable) + "=" + config.getFullPathName()});
        ASSERT_TRUE (run.finished) << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
        EXPECT_FALSE (scratch.file ("libmarker.so.loaded").exists()) << run.output;
    }
}

// The web view no longer gets the variables that name the user's data and cache folders, but WebKit keeps
// its files where it did with them: in the folders the host's environment names, its storage in the data
// folder and its HTTP cache in the cache folder, neither in the other.
TEST (EditorWindow, TheWebViewKeepsItsFilesInTheFoldersTheHostsEnvironmentNames)
{
    const ScratchFolder scratch;
    const auto data = scratch.file ("data"), cache = scratch.file ("cache");
    const auto run = runEditorWithVariables (
        {"XDG_DATA_HOME=" + data.getFullPathName(), "XDG_CACHE_HOME=" + cache.getFullPathName()});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
    const auto dataFiles = data.getChildFile ("twv_webview"), cacheFiles = cache.getChildFile ("twv_webview");
    EXPECT_TRUE (dataFiles.getChildFile ("storage").isDirectory()) << run.output;
    EXPECT_TRUE (cacheFiles.getChildFile ("WebKitCache").isDirectory()) << run.output;
    EXPECT_FALSE (dataFiles.getChildFile ("WebKitCache").exists()) << run.output;
    EXPECT_FALSE (cacheFiles.getChildFile ("storage").exists()) << run.output;
}

// A host that sets its data folder's variable to a value longer than a path can be (here 200 KB, which the
// kernel would refuse as an argument of the web view's program): the value counts as unset, the page opens,
// and WebKit keeps its storage where the data folder is without the variable, under the home folder.
TEST (EditorWindow, ADataFolderValueTooLongForAPathCountsAsUnsetAndThePageOpens)
{
    const auto run = runInspectingWithVariable ("XDG_DATA_HOME", "/" + juce::String::repeatedString ("data/", 40000));
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
    juce::StringArray stored;
    stored.addTokens (lineAfter (run, "WEB VIEW FOLDER --data-dir ~/.local/share/twv_webview: "), " ", "");
    EXPECT_TRUE (stored.contains ("storage")) << run.output;
}

// Hosts make editors and drop them before they show one (one add of the plug-in in Ardour made five): an
// editor never put in a window, and one put in a window that is inside a window never mapped, start no web
// view; the editor shown afterwards does. The count's control: an editor shown in a mapped window, counted
// the same way, started one (a count that never looked would say 0 for all three).
TEST (EditorWindow, AnEditorDroppedUnseenStartsNoWebView)
{
    const auto run = runEditorUnderXvfb ({"--drop-unseen"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (figureAfter (run, "UNSEEN without a window STARTED "), 0) << run.output;
    EXPECT_EQ (figureAfter (run, "UNSEEN in an unmapped window STARTED "), 0) << run.output;
    EXPECT_EQ (figureAfter (run, "SHOWN in a mapped window STARTED "), 1) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
}

// A host that makes its plug-in window hidden and shows it later (the editor is put into it while it is
// off the screen): no web view starts while it is hidden, and once the window is mapped the web view starts
// and the page loads, however long after the editor was made.
TEST (EditorWindow, AnEditorWhoseWindowIsMappedLateStartsItsWebViewWhenShown)
{
    const auto run = runEditorUnderXvfb ({"--map-late"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (figureAfter (run, "LATE BEFORE MAPPING STARTED "), 0) << run.output;
    EXPECT_EQ (lineAfter (run, "LATE AFTER MAPPING "), "LOADED") << run.output;
    EXPECT_EQ (figureAfter (run, "LATE STARTED AFTER MAPPING "), 1) << run.output;
}

// Values of the variables the web view's process takes from the host, at and around the kernel's limit for
// one argument or variable (128 KiB counting the closing zero, so 131071 characters of NAME=VALUE): one
// that fits is passed whole, one that does not (at the limit, or far over it, 200 KB) is left out, and the
// page opens either way.
TEST (EditorWindow, AVariableIsPassedToTheWebViewOnlyWhenTheKernelTakesIt)
{
    const juce::String name ("XDG_MENU_PREFIX");
    const struct
    {
        int length; // of NAME=VALUE
        bool passed;
    } rows[]{{131071, true}, {131072, false}, {200000, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.length);
        const auto run =
            runInspectingWithVariable (name, juce::String::repeatedString ("x", row.length - name.length() - 1));
        ASSERT_TRUE (run.finished) << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
        juce::StringArray received;
        received.addTokens (lineAfter (run, "WEB VIEW VARIABLES "), " ", "");
        EXPECT_EQ (received.contains (name), row.passed) << run.output;
    }
}

// A data folder named by a value at and around the longest a path can be (PATH_MAX counts the closing
// zero): one character shorter is a folder, the web view is pointed under it; PATH_MAX characters is none,
// and the web view keeps its files under the home folder, as without the variable. The page opens either way.
TEST (EditorWindow, ADataFolderValueIsAFolderOnlyWhenShorterThanPathMax)
{
    for (const int length : {PATH_MAX - 1, PATH_MAX})
    {
        SCOPED_TRACE (length);
        const auto folder = ("/" + juce::String::repeatedString ("data/", length)).substring (0, length);
        ASSERT_EQ (folder.length(), length);
        const auto run = runInspectingWithVariable ("XDG_DATA_HOME", folder);
        ASSERT_TRUE (run.finished) << run.output;
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
        const auto given = lineAfter (run, "WEB VIEW FOLDER --data-dir ").upToFirstOccurrenceOf (": ", false, false);
        EXPECT_EQ (given, length < PATH_MAX ? folder + "/twv_webview" : juce::String ("~/.local/share/twv_webview"))
            << run.output;
    }
}

// The plug-in's JUCE asks gsettings for the desktop's theme as its display starts, waits 200 ms for it and
// leaves it when it is slower, as it is on a busy machine (here each gsettings the host starts is held up
// 700 ms): the plug-in reaps it, and no child it started is left a zombie of the host.
TEST (EditorWindow, NoChildThePluginStartsIsLeftUnreapedAfterTheFirstOpening)
{
    const auto run = runEditorWithVariables ({"LD_PRELOAD=" + preloading (TWV_SLOW_GSETTINGS_MODULE)},
                                             {"--count-children"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
    const auto children = lineAfter (run, "PLUGIN CHILDREN ");
    EXPECT_GE (children.getIntValue(), 1) << run.output; // the slow gsettings was there to be reaped
    EXPECT_TRUE (children.endsWith (" seen, 0 unreaped")) << run.output;
}

// A host that removes the plug-in at once after closing its editor: the web view's process, ended as the
// editor closed, is reaped before the plug-in goes, not left a zombie of the host for as long as it runs.
// Its end is held back until the removal has returned (2 s at most; the test host traces it), as a loaded
// machine's is: a plug-in that looked once whether it had ended, and went, would leave it. The tracer holds
// none of the host's sockets: with the plug-in's end of the web view's socket it would keep the socket
// open for the web view through the hold. Where ptrace is refused (a plain user under Yama's ptrace_scope 1
// or more) nothing can hold the end back: what can be checked is, and the test is skipped saying why.
TEST (EditorWindow, ThePluginRemovedRightAfterTheEditorsCloseLeavesNoZombie)
{
    const auto run = runEditorUnderXvfb ({"--remove-at-close"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
    EXPECT_EQ (figureAfter (run, "ZOMBIES "), 0) << run.output;
    const auto held = lineAfter (run, "WEB VIEW END HELD ");
    if (held.startsWith ("0 PTRACE REFUSED:"))
        GTEST_SKIP() << "the web view's end could not be held back: " << held.substring (2);
    EXPECT_EQ (held, juce::String ("1")) << run.output;
    EXPECT_EQ (lineAfter (run, "TRACER SHARES "), juce::String ("0")) << run.output;
}

// The same removal where ptrace refuses to attach (a library preloaded into the host refuses it, as Yama
// does for a plain user): the host says so in one line, and goes on to remove the plug-in and count what
// its web view left, instead of dying silently of a write nobody read.
TEST (EditorWindow, AZombieCountWherePtraceIsRefusedSaysWhyItHeldNothing)
{
    const auto run = runEditorWithVariables ({"LD_PRELOAD=" + preloading (TWV_PTRACE_REFUSED_MODULE)},
                                             {"--remove-at-close"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (reportOf (run), "EDITOR 1200x322|LOADED") << run.output;
    EXPECT_TRUE (lineAfter (run, "WEB VIEW END HELD ")
                     .startsWith ("0 PTRACE REFUSED: this host may not trace the web view's program (" +
                                  juce::String (std::strerror (EPERM)) + ";"))
        << run.output;
    EXPECT_EQ (figureAfter (run, "ZOMBIES "), 0) << run.output;
}

// The processes the web view starts (WebKit's) do not hold the socket it shares with the plug-in: one that
// did would keep it open after the web view's process had gone, and the editor would never learn that.
TEST (EditorWindow, NoProcessTheWebViewStartsHoldsItsSocket)
{
    const auto run = runEditorUnderXvfb ({"--inspect-web-view"});
    ASSERT_TRUE (run.finished) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
    const auto group = lineAfter (run, "WEB VIEW GROUP ");
    EXPECT_GT (group.getIntValue(), 0) << run.output; // WebKit's processes are there to look at
    EXPECT_TRUE (group.endsWith (" more, 0 holding its socket")) << run.output;
}

// Under a window manager that gives a window the keyboard when it is clicked (openbox, as desktops do), a
// right-click on a knob opens its text field and what is typed next goes into it, every time: right-clicks
// in a row, and right-clicks after left-clicks elsewhere in the page. The manager's focus on each click
// used to leave the keyboard with the host's window after every other click, and the keys reached the
// host (in Ardour, a space started the transport) while the field stayed as it was. So with a field
// already open: a click inside it (the manager focuses the host on that press too), a trip to another
// client's window and back (the manager gives the keyboard to the host's own window), both, and the
// save-as dialog's name field clicked and typed; each time the next plain right-click's entry lands too
// (the page had believed it still held the keyboard). The host (a JUCE one, which answers the manager's
// WM_TAKE_FOCUS itself, stamped with the click's time) keeps its shortcuts otherwise: after Return or
// Escape ends the entry, and after a plain click on the knob or an empty spot, the next key reaches the
// host's window and changes nothing in the plug-in.
TEST (EditorWindow, EveryRightClickOnAKnobGivesItsFieldTheKeyboard)
{
    // The save-as also last, after a typed value: the page loads the program it has saved, and with no
    // audio running (as here) a save that held only what the patch had taken moved the knob back.
    const juce::String clicks = "SRCRARBRRRRLRLRRLRKEKERS";
    const auto script = juce::String (R"sh(
command -v openbox >/dev/null || { echo "NO WINDOW MANAGER openbox"; exit 1; }
command -v xdotool >/dev/null || { echo "NO xdotool"; exit 1; }
openbox >/dev/null 2>&1 &
wm=$!
for i in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
"$0" editor "$1" --timeout 180 --clicks "$2"
status=$?
kill $wm
exit $status)sh");
    const auto run = runUnderXvfb ({"/bin/sh", "-c", script, TWV_TESTHOST_PATH, bundlePath(), clicks});
    ASSERT_TRUE (run.finished) << run.output;
    juce::StringArray lines, report;
    lines.addLines (run.output);
    for (const auto& line : lines)
        if (line.contains ("TYPED ") || line.startsWith ("ESCAPED ") || line.startsWith ("AFTER "))
            report.add (line);
    // What each click should have reported, with the values the host typed (each entry's value lands, each
    // E's does not).
    juce::StringArray expected;
    juce::String decay;
    const auto reported = [&report, &expected] { return report[expected.size()]; };
    const auto typedIn = [&reported]
    {
        const auto line = reported();
        return line.fromFirstOccurrenceOf (line.startsWith ("ESCAPED ") ? "ESCAPED " : "TYPED ", false, false)
            .upToFirstOccurrenceOf (" GOT ", false, false);
    };
    const auto keyAfter = [&expected, &decay] (const char* what)
    { expected.add ("AFTER " + juce::String (what) + " HOST KEYS 1 GOT " + decay + " WAS " + decay); };
    // [click, what its entry's line starts with]
    const std::map<char, const char*> entries{{'R', ""}, {'C', "CLICKED IN "}, {'A', "AWAY AND BACK "}, {'B', "AWAY BACK CLICKED IN "}};
    for (const auto click : clicks)
    {
        if (const auto entry = entries.find (click); entry != entries.end())
        {
            const auto value = typedIn();
            decay = value + ".0";
            expected.add (entry->second + juce::String ("TYPED ") + value + " GOT " + decay + " HOST KEYS 0");
            keyAfter ("RETURN");
        }
        else if (click == 'S')
        {
            const auto name = typedIn();
            expected.add ("SAVED AS TYPED " + name + " GOT " + name + ".zkp HOST KEYS 0");
            // The value before the save, which the save keeps (first in the table, the plug-in's default).
            decay = reported().fromLastOccurrenceOf (" WAS ", false, false);
            keyAfter ("SAVED AS");
        }
        else if (click == 'E')
        {
            expected.add ("ESCAPED " + typedIn() + " GOT " + decay + " WAS " + decay + " HOST KEYS 0");
            keyAfter ("ESCAPE");
        }
        else
            keyAfter (click == 'L' ? "EMPTY SPOT" : "KNOB");
    }
    EXPECT_EQ (report.joinIntoString ("\n"), expected.joinIntoString ("\n")) << run.output;
    EXPECT_EQ (run.exitCode, 0) << run.output;
}

} // namespace
