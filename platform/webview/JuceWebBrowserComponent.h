#pragma once

#include "platform/webview/SeenWords.h"
#include "platform/webview/WebBrowserOptions.h"

#include <functional>
#include <memory>
#include <sys/types.h>

namespace ZK
{
namespace bridge
{
class BridgeServer;
}

// The editor's web view plus the bridge that gives its page native functions, events, initialisation data
// and resources (served from the options' resource provider by a loopback server that lives exactly as
// long as this component). Message thread only.
//
// The page runs in a program of its own (WebKitGTK in the web view program installed beside the plug-in's
// module, started with exec: nothing of the host's process or libraries comes with it), whose window is
// embedded here. It starts when the view is first on the screen: a view made and dropped unseen starts
// nothing. The view and that program share one socket. The program leads a process group, which
// WebKit's processes join; the view ends that group as it closes, without waiting for it (a stuck program
// never answers), and the message thread reaps the program later. The program ends by itself when the
// host's process dies. When the page cannot be shown (no display, the program missing or unable to start,
// or its process gone, killed by a crash or the OOM killer), the view says so in its own area in place of
// the page, tells onPageLost, and goes on serving the bridge.
class JuceWebBrowserComponent : public juce::Component, private juce::Timer
{
public:
    using Options = WebBrowserOptions;

    // Ends a view without deleting it in place: its bridge stops at once (nothing the page does reaches
    // the view's owner any more), its web view's processes are ended, it leaves its parent, and it is
    // deleted only after the message thread has run every callback queued until then. JUCE's embedded X11
    // window queues callbacks that hold a raw pointer to itself when its client window is configured; a
    // view deleted at once leaves them to run on freed memory, which crashed hosts when the editor closed.
    // Views still waiting when JUCE shuts down are deleted then. Message thread.
    struct DeferredDelete
    {
        void operator() (JuceWebBrowserComponent* view) const;
    };
    using Owned = std::unique_ptr<JuceWebBrowserComponent, DeferredDelete>;

    // The only way to make one, so that no owner deletes a view in place.
    static Owned create (const Options& options);

    ~JuceWebBrowserComponent() override;

    // The address to open, followed by resourceRootSuffix: "http://127.0.0.1:<port>/<token>". The server
    // answers it by sending the browser on to the page at "http://127.0.0.1:<port>/".
    // Empty when the bridge could not start (the page then cannot load).
    juce::String getResourceProviderRoot() const;

    // Loads url in the web view (once it has started, when this view is first on the screen); nothing once
    // the page cannot be shown.
    void goToURL (const juce::String& url);

    // Why the page cannot be shown, in a few words; empty while it can.
    juce::String getPageLostReason() const { return pageLostReason; }

    // Called once when the page can no longer be shown (not for a reason known before this is set: ask
    // getPageLostReason after making the view). Message thread.
    std::function<void (const juce::String& reason)> onPageLost;

    // Sends an event to the page while this component is visible; otherwise the event is lost. Returns how
    // many events the page's full queue dropped for it (BridgeCore::emitEvent).
    std::size_t emitEventIfBrowserIsVisible (const juce::String& eventId, const juce::var& payload);

    // False while the page's window is off the screen (the host hid or closed it, or it is minimised):
    // nothing there is seen, so nothing need be drawn. True until the web view's process says otherwise.
    bool isPageSeen() const { return seenWords.isSeen(); }

    // Told when isPageSeen changes, and at the web view's first word on it, as soon as the web view's process
    // says so. Message thread.
    std::function<void (bool seen)> onSeenChanged;

    // Told of each step of the opening ("window", "loaded", "shown <the page's steps>") with the ms since
    // the view's start. Message thread.
    std::function<void (const juce::String& step, int ms)> onOpening;

    // The ms since the view's start: the moment it was first on the screen, and started its web view. 0
    // before.
    int getMsSinceStart() const
    {
        return startedAtUs == 0 ? 0 : static_cast<int> ((juce::Time::getHighResolutionTicks() - startedAtUs) / 1000);
    }

    // The web view's process; 0 when none runs.
    pid_t getWebViewProcess() const { return pid; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    juce::String resourceRootSuffix{"/"};

private:
    explicit JuceWebBrowserComponent (const Options& options);

    // Whether this view is on the screen: showing, in a window that is viewable (mapped, and every window
    // above it too).
    bool isOnScreen() const;
    void startWebView();
    void sendLoad();
    // Until the view is first on the screen, looks whether it is; then reads what the web view's process
    // said and notices its end.
    void timerCallback() override;
    void obey (const juce::String& line);
    void opened (const juce::String& step);
    void endOfWebView();
    void losePage (const juce::String& reason);
    void endWebViewProcess();

    // What the web view's program is started with, when the view is first on the screen.
    const juce::String userAgent;
    const juce::Colour background;
    const juce::MemoryBlock title;
    juce::File program;
    juce::String url; // the page to load
    bool startedWebView = false;

    pid_t pid = 0;
    int socket = -1; // ours; the web view's process has the other end
    juce::MemoryBlock received;
    juce::String lastError; // what the process said before it ended
    bool ended = false;     // its end of the socket has closed
    SeenWords seenWords;
    // The view's start on the system's monotonic clock, in microseconds (0 before): the web view's process
    // times its cover from it.
    juce::int64 startedAtUs = 0;
    juce::uint32 endedAt = 0;
    void* filledWindow = nullptr; // the window last given the page's background as its own
    std::unique_ptr<juce::XEmbedComponent> embedded;

    std::unique_ptr<bridge::BridgeServer> bridge;
    juce::String pageLostReason;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceWebBrowserComponent)
};

} // namespace ZK
