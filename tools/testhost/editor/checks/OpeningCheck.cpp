// What an opening shows: its first frame, a film of it, and the settled page.
//
// --first-frame FILE.png: the first opening's editor as the X server first shows its window, before the
// plug-in has painted anything ("FIRST FRAME <file>"); "FIRST FRAME LATE" when the page had already asked for
// the plug-in state, "FIRST FRAME NOT MAPPED" when the window never showed. --first-frame-hold MS takes it
// that long after the window is mapped, with the plug-in's message loop held meanwhile (its first paint as
// late as that).
//
// --record FOLDER: from the first opening's first paint until its page has loaded and the window has shown
// the same painted picture for 1.5 s (or the opening's time runs out), saves the editor's part of the screen
// every 100 ms or so as frame-NNNN-<ms since shown>.png ("FRAME <file>" each), then prints "RECORDED
// <frames>". --stall-web-view SECONDS makes that opening slow, as a busy machine does: the web view's process
// is stopped (SIGSTOP) from the window's first paint for that long ("STALLED <ms>").
//
// --screenshot FILE.png (the session's): once the last opening has loaded, the page once it has settled
// ("SCREENSHOT <file>"; "NOT STILL ..." first when it did not settle in the opening's time), unless a check
// took the screenshot of what it shows itself.
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/EditorLog.h"
#include "tools/testhost/editor/ScreenCapture.h"
#include "tools/testhost/editor/WebViewProcess.h"
#include "tools/testhost/editor/XServer.h"
#include "tools/testhost/Arguments.h"
#include "tools/testhost/HostX.h"

// The descriptors of JUCE's message loop and their handlers, one at a time.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <utility>

namespace testhost
{
namespace
{
// Whether a descriptor is a connection to an X server (its peer is the server's socket).
bool isXConnection (int descriptor)
{
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername (descriptor, reinterpret_cast<sockaddr*> (&peer), &length) != 0 ||
        peer.sun_family != AF_UNIX)
        return false;
    // An abstract address starts with a zero byte; the path follows either way.
    const std::string_view path (peer.sun_path + (peer.sun_path[0] == 0 ? 1 : 0));
    return path.find (".X11-unix/X") != std::string_view::npos;
}

// Has every X connection in this host's message loop (its own JUCE's and the plug-in's, which the plug-in
// hands to the host's loop) handle what it has, and nothing else: each one's handler flushes what its
// client has queued for the server and reads the server's events. The loop's messages (the plug-in's
// included) wait; painting is one of them (a repaint is a timer's message).
void runXConnectionsOnly()
{
    for (const auto descriptor : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (isXConnection (descriptor))
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptor);
}

// The editor as the window first shows it, before the plug-in has painted anything: what the X server
// shows of the plug-in's window by itself once it is mapped. The plug-in maps its window as the host
// attaches it, but the request reaches the server only when its connection is flushed, which may be in
// the same round of the message loop as its first paint; so only the X connections' handlers run until
// the window is on the screen. Said to be late when the page asked for the plug-in state first.
void saveFirstFrame (juce::Component& editor, const juce::File& log, const juce::File& file, int holdMs)
{
    auto* peer = editor.getPeer();
    const auto top = peer != nullptr ? reinterpret_cast<unsigned long> (peer->getNativeHandle()) : 0ul;
    const auto size = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.getLocalBounds());
    const auto mapped = [&]
    { return top != 0 && embeddedWindowIsViewable (top, size.getWidth(), size.getHeight()); };
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (!mapped() && juce::Time::getMillisecondCounter() < end)
    {
        runXConnectionsOnly();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (!mapped())
    {
        std::cout << "FIRST FRAME NOT MAPPED" << std::endl;
        return;
    }
    // As a loaded machine holds the plug-in's first paint: nothing of this process runs meanwhile.
    std::this_thread::sleep_for (std::chrono::milliseconds (holdMs));
    const auto screen = captureScreen (physicalArea (editor));
    if (pageAskedForState (readRows (log)))
        std::cout << "FIRST FRAME LATE" << std::endl;
    else
        saveScreenshot (screen, file, "FIRST FRAME");
}

// Has the editor's window paint what is pending, and waits a moment for the server to show it.
void paintNow (juce::Component& editor)
{
    for (int i = 0; i < 4; ++i)
    {
        if (auto* peer = editor.getPeer())
            peer->performAnyPendingRepaintsNow();
        HostedPlugin::pumpMessages (25);
    }
}

// Films the editor from now until its page has asked for the plug-in state and the window has then shown
// the same painted picture for 1.5 s (or the time runs out): on a loaded machine the page may take seconds
// to show after it has loaded.
void recordOpening (juce::Component& editor, const juce::File& log, const juce::File& folder, int timeoutMs,
                    int stallMs)
{
    if (!folder.createDirectory())
        throw Failure ("cannot make the folder for the frames: " + folder.getFullPathName().toStdString());
    // From the editor's first paint: what the window shows before that is the host's.
    paintNow (editor);
    syncWithServer();
    const auto area = physicalArea (editor);
    const auto start = juce::Time::getMillisecondCounter();
    auto stalled = stallMs > 0 ? openWebView() : 0;
    if (stalled != 0)
        kill (stalled, SIGSTOP);
    bool loaded = false;
    Screen previous;
    juce::uint32 stillSince = 0; // 0: the window is changing or not painted yet
    int frames = 0;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (stalled != 0 && now - start >= (juce::uint32)stallMs)
        {
            kill (std::exchange (stalled, 0), SIGCONT);
            std::cout << "STALLED " << now - start << std::endl;
        }
        loaded = loaded || pageAskedForState (readRows (log));
        if ((loaded && stillSince != 0 && now - stillSince > 1500) || now - start > (juce::uint32)timeoutMs)
            break;
        auto screen = captureScreen (area);
        const auto name = juce::String::formatted ("frame-%04d-%05u.png", frames++, now - start);
        saveScreenshot (screen, folder.getChildFile (name), "FRAME");
        if (!(screen == previous && screen.looksPainted()))
            stillSince = 0;
        else if (stillSince == 0)
            stillSince = now;
        previous = std::move (screen);
        HostedPlugin::pumpMessages (std::max (10, 100 - (int)(juce::Time::getMillisecondCounter() - now)));
    }
    if (stalled != 0)
        kill (stalled, SIGCONT);
    std::cout << "RECORDED " << frames << std::endl;
}

class OpeningCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        const auto file = [] (const juce::String& path)
        { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };
        return {
            {"--first-frame", "FILE.png", [this, file] (const juce::String& v) { firstFrame = file (v); }},
            {"--first-frame-hold", "MS",
             [this] (const juce::String& v) { firstFrameHoldMs = positiveInt (v, "--first-frame-hold"); }},
            {"--record", "FOLDER", [this, file] (const juce::String& v) { recordFolder = file (v); }},
            {"--stall-web-view", "SECONDS",
             [this] (const juce::String& v) { stallMs = positiveInt (v, "--stall-web-view") * 1000; }}};
    }

    void shown (Opening& opening) override
    {
        const auto& session = opening.session;
        if (opening.number == 1 && firstFrame != juce::File())
            saveFirstFrame (opening.editor, session.log, firstFrame, firstFrameHoldMs);
        if (opening.number == 1 && recordFolder != juce::File())
            recordOpening (opening.editor, session.log, recordFolder, session.options.timeoutMs, stallMs);
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        const auto& session = opening.session;
        if (loaded && opening.last && !session.screenshotTaken && session.options.screenshot != juce::File())
            saveScreenshot (waitForStillScreen (opening.editor, session.options.timeoutMs),
                            session.options.screenshot);
        return true;
    }

private:
    juce::File firstFrame, recordFolder;
    int firstFrameHoldMs = 0, stallMs = 0;
};
} // namespace

std::unique_ptr<EditorCheck> makeOpeningCheck()
{
    return std::make_unique<OpeningCheck>();
}

} // namespace testhost
