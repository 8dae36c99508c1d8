// The page's resize grip dragged, and what the window shows before the page catches up.
//
// --drag-grip STEPS: once the last opening has loaded, drags the page's resize grip outwards in that many
// steps of 30 x 8 pixels through xdotool, holding the web view's program and WebKit's renderer stopped at
// each step from the moment the host's window takes the new size. Prints for each step "STEP <i> WINDOW
// <width>x<height> SERVER <columns> <rows> PAINTED <columns> <rows>": the black or white columns at the right
// edge and rows at the bottom once the X server has resized the web view's window and the part the resize
// added has been exposed again under a white window (as a window manager's frame grown first leaves it),
// before the web view's program paints; then once that program has painted the window whole without a frame
// of the new size from WebKit (" (NOT PAINTED)" added when it did not in time). After letting go, "DRAGGED
// WINDOW <width>x<height> BAND <columns> <rows> PAINTED <1|0>" once the page has settled. The run fails when
// a step did not resize the window or was not painted within a minute.
#include "tools/support/ChildProcesses.h"
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/ScreenCapture.h"
#include "tools/testhost/editor/WebViewProcess.h"
#include "tools/testhost/editor/XServer.h"
#include "tools/testhost/Arguments.h"
#include "tools/testhost/HostX.h"

#include <csignal>
#include <iostream>
#include <vector>

namespace testhost
{
namespace
{
// The open editor's page renderers: WebKit's web processes in its web view's group (the comm name /proc
// gives is cut at 15 characters).
std::vector<pid_t> pageRenderers (pid_t webView)
{
    std::vector<pid_t> found;
    for (const auto& member : groupProcesses (webView))
        if (member.state != 'Z' && member.command == "WebKitWebProces")
            found.push_back (member.pid);
    return found;
}

// Columns at the right edge and rows at the bottom of a picture that are black or white through (nine
// pixels in ten or more): what shows of a window that nobody has painted yet, or that was painted with
// nothing (the X server's fill, GTK's own background, WebKit's frame past its edge). The page's own edges
// are its dark textured background.
struct Band
{
    int columns = 0, rows = 0;
};

Band bandAtTheEdges (const Screen& screen)
{
    const auto blank = [&screen] (int x, int y)
    {
        const auto* p = &screen.rgb[((size_t)y * (size_t)screen.width + (size_t)x) * 3];
        return (p[0] <= 12 && p[1] <= 12 && p[2] <= 12) || (p[0] >= 200 && p[1] >= 200 && p[2] >= 200);
    };
    // Lines counted in from the far edge while nine pixels in ten or more of each are blank; `at (line, i)`
    // is the i-th pixel of a line, `length` a line's pixels.
    const auto blankLinesFromTheEdge = [] (int lines, int length, auto at)
    {
        int counted = 0;
        for (int line = lines - 1; line >= 0; --line, ++counted)
        {
            int count = 0;
            for (int i = 0; i < length; ++i)
                count += at (line, i) ? 1 : 0;
            if (count * 10 < length * 9)
                break;
        }
        return counted;
    };
    Band band;
    band.columns =
        blankLinesFromTheEdge (screen.width, screen.height, [&] (int x, int y) { return blank (x, y); });
    band.rows =
        blankLinesFromTheEdge (screen.height, screen.width, [&] (int y, int x) { return blank (x, y); });
    return band;
}

// How long a step of the grip's drag may take to resize the window, and to be painted: a bound, not a
// measure (a machine loaded many times over takes seconds for each).
constexpr int stepBoundMs = 60000;

// Drags the grip as the file's head says. A loaded machine holds the page up a while at every step; here it
// is held as long as the looks take. SERVER is what the X server shows by itself, before the web view's
// program paints; PAINTED is once that program has painted the window whole at the new size and then
// nothing for 300 ms, while WebKit's renderer still had no frame of that size. False when a step did not
// resize the window or was not painted within stepBoundMs.
bool dragGrip (juce::Component& editor, EditorWindow& window, int steps)
{
    waitForStillScreen (editor, 20000);
    const auto program = openWebView();
    auto* peer = editor.getPeer();
    const auto viewWindow =
        peer != nullptr
            ? windowOfProgramBelow (reinterpret_cast<unsigned long> (peer->getNativeHandle()), "twv_webview")
            : 0;
    if (program == 0 || viewWindow == 0)
    {
        std::cout << "DRAG NO WEB VIEW" << std::endl;
        return false;
    }
    const auto physical = [] (juce::Rectangle<int> area)
    { return juce::Desktop::getInstance().getDisplays().logicalToPhysical (area); };
    // The grip's middle: 27 pixels in from the page's right edge, 29 up from its bottom.
    const auto grip = physical (editor.getScreenBounds()).getBottomRight() - juce::Point<int> (27, 29);
    const auto moveTo = [] (juce::Point<int> point) {
        return xdotool ({"mousemove", juce::String (point.x), juce::String (point.y)});
    };
    const auto pumpUntil = [] (auto condition, int limitMs)
    {
        for (int waited = 0; !condition() && waited < limitMs; waited += 5)
            HostedPlugin::pumpMessages (5);
        return condition();
    };
    bool allDone = moveTo (grip) && xdotool ({"mousedown", "1"});
    HostedPlugin::pumpMessages (300);
    for (int step = 1; step <= steps && allDone; ++step)
    {
        const auto before = editor.getBounds();
        std::vector<pid_t> stopped;
        window.onResized = [&]
        {
            if (!stopped.empty() || editor.getBounds() == before)
                return;
            stopped = pageRenderers (program);
            stopped.push_back (program);
            for (const auto process : stopped)
                kill (process, SIGSTOP);
        };
        const auto resized = moveTo (grip + juce::Point<int> (30, 8) * step) &&
                             pumpUntil ([&] { return !stopped.empty(); }, stepBoundMs);
        window.onResized = nullptr;
        const auto size = physical (editor.getLocalBounds());
        const WindowSize expected{size.getWidth(), size.getHeight()};
        // The X server has the web view's window at the new size once the plug-in's embedding has asked for
        // it, and this host's window once the window manager has let it (it may come after the windows
        // inside it: until then their new parts are hidden).
        const auto hostWindow = window.nativeWindow();
        const auto serverResized =
            resized && pumpUntil (
                           [&]
                           {
                               const auto view = windowSizeOf (viewWindow), host = windowSizeOf (hostWindow);
                               return view.width == expected.width && view.height == expected.height &&
                                      host.width >= expected.width && host.height >= expected.height;
                           },
                           stepBoundMs);
        syncWithServer();
        // What a resize added to the window, exposed again as a window manager's frame leaves it.
        const auto now = physical (editor.getScreenBounds()), old = physical (before.withZeroOrigin());
        exposeUnderWhiteWindow (now.getX() + old.getWidth(), now.getY(), now.getWidth() - old.getWidth(),
                                now.getHeight());
        exposeUnderWhiteWindow (now.getX(), now.getY() + old.getHeight(), now.getWidth(),
                                now.getHeight() - old.getHeight());
        const auto unpainted = bandAtTheEdges (captureScreen (physical (editor.getScreenBounds())));
        // Watched from here on, the paintings are the web view program's (the X server's own fills of the
        // resize and the exposure came before).
        PaintWatch painting (viewWindow);
        if (!stopped.empty())
            kill (stopped.back(), SIGCONT); // the web view's program: GTK paints with what WebKit has
        auto painted =
            serverResized && pumpUntil ([&] { return painting.paintedWhole (expected); }, stepBoundMs);
        // GTK may paint more than once for a resize: until it has stopped for a while.
        for (int seen = -1, looks = 0; painted && seen != painting.paintings() && looks < 20; ++looks)
        {
            seen = painting.paintings();
            HostedPlugin::pumpMessages (300);
        }
        const auto withoutFrame = bandAtTheEdges (captureScreen (physical (editor.getScreenBounds())));
        for (const auto process : stopped)
            kill (process, SIGCONT);
        std::cout << "STEP " << step << " WINDOW " << expected.width << "x" << expected.height << " SERVER "
                  << unpainted.columns << " " << unpainted.rows << " PAINTED " << withoutFrame.columns << " "
                  << withoutFrame.rows << (painted ? "" : " (NOT PAINTED)") << std::endl;
        allDone = painted;
    }
    allDone = xdotool ({"mouseup", "1"}) && allDone;
    const auto settled = waitForStillScreen (editor, 20000);
    const auto band = bandAtTheEdges (settled);
    std::cout << "DRAGGED WINDOW " << settled.width << "x" << settled.height << " BAND " << band.columns
              << " " << band.rows << " PAINTED " << (settled.looksPainted() ? 1 : 0) << std::endl;
    return allDone;
}

class GripCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--drag-grip", "STEPS",
                 [this] (const juce::String& v) { steps = positiveInt (v, "--drag-grip"); }}};
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        return !(loaded && opening.last && steps > 0) || dragGrip (opening.editor, opening.window, steps);
    }

private:
    int steps = 0;
};
} // namespace

std::unique_ptr<EditorCheck> makeGripCheck()
{
    return std::make_unique<GripCheck>();
}

} // namespace testhost
