#pragma once

#include "platform/webview/SigpipeBlock.h"
#include "platform/webview/WebBrowserOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace ZK
{
namespace bridge
{
class BridgeServer;
}

// The editor's web view: JUCE's browser component plus the bridge that gives its page native functions,
// events, initialisation data and resources (served from the options' resource provider by a loopback
// server that lives exactly as long as this component). Message thread only.
namespace detail
{
// Constructed just before JUCE's browser component, which forks the child process that runs WebKit, and
// destroyed just after it.
// - WebKit's libraries, which JUCE loads into this process as well, stay loaded for the life of the
//   process: a JavaScriptCore thread they start here outlives JUCE's unloading of them (when JUCE shuts
//   down at a host's exit, or when a host unloads the plug-in) and crashed hosts on its unmapped code.
// - The child (and only it) ends with exit status 0 on SIGTERM instead of dying of the signal. JUCE's
//   teardown sends SIGTERM to a child that has not exited within 1.5 s and then loops until the child
//   has "exited"; a child killed by the signal never counts as exited, so the closing editor would spin
//   forever on the message thread (seen on a loaded machine, where WebKit's own shutdown is that slow).
// - WebKit's allocator keeps its busy background thread out of the fork: the child would wait on its lock.
// - The child reports its process id, so that its end can be noticed.
// - The view's destructor blocks SIGPIPE until here, across the "quit" JUCE writes to the child.
// - While it lives, an X error on a window of another client (the child's, which may vanish at any
//   moment) cannot end the host.
// - The file descriptors open before JUCE's browser component are noted, so that the one on which JUCE
//   reads from the child can be found among those it adds.
struct WebKitChild
{
    WebKitChild();
    ~WebKitChild();

    pid_t pid = 0; // 0 when no child was forked (WebKit could not be loaded)
    std::optional<SigpipeBlock> closing;
    std::vector<int> descriptorsBefore;
    int quietWriteEnd = -1; // see JuceWebBrowserComponent::quietChildInput
    bool scavengerSuspended = false;
    bool watchesForeignWindowErrors = false; // until JUCE's browser has gone, with its last X requests
};
} // namespace detail

// No write to the child can end the host with SIGPIPE: every path on which JUCE writes to it runs with
// SIGPIPE blocked on the message thread. When the page cannot be shown (no display, WebKit missing, or its
// process gone, killed by a crash or the OOM killer), the view says so in its own area in place of the
// page, tells onPageLost, and goes on serving the bridge.
class JuceWebBrowserComponent : private detail::WebKitChild,
                                public juce::WebBrowserComponent,
                                private juce::Timer
{
public:
    using Options = WebBrowserOptions;

    // Ends a view without deleting it in place: its bridge stops at once (nothing the page does reaches
    // the view's owner any more), it leaves its parent, and it is deleted only after the message thread
    // has run every callback queued until then. JUCE's embedded X11 window queues callbacks that hold a
    // raw pointer to itself when its client window is configured; a view deleted at once leaves them to
    // run on freed memory, which crashed hosts when the editor closed. Views still waiting when JUCE
    // shuts down are deleted then. Message thread.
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

    // Loads url in the web view; nothing once the page cannot be shown.
    void goToURL (const juce::String& url);

    // Why the page cannot be shown, in a few words; empty while it can.
    juce::String getPageLostReason() const { return pageLostReason; }

    // Called once when the page can no longer be shown (not for a reason known before this is set: ask
    // getPageLostReason after making the view). Message thread.
    std::function<void (const juce::String& reason)> onPageLost;

    // Sends an event to the page while this component is visible; otherwise the event is lost.
    void emitEventIfBrowserIsVisible (const juce::String& eventId, const juce::var& payload);

    // A page that has finished loading is shown.
    void pageFinishedLoading (const juce::String& url) override;

    // JUCE answers both by writing to the child once they return.
    bool pageAboutToLoad (const juce::String& url) override;
    bool pageLoadHadNetworkError (const juce::String& errorInfo) override;

    void paint (juce::Graphics& g) override;

    juce::String resourceRootSuffix{"/"};

private:
    explicit JuceWebBrowserComponent (const Options& options);

    // Watches the child while the page is shown.
    void timerCallback() override;
    void losePage (const juce::String& reason);
    // JUCE's reader thread spins forever on the end of a dead child's pipe, and the view's teardown
    // waits for that thread; the pipe is swapped for an empty one that never ends.
    void quietChildInput();

    int childInput = -1; // the descriptor on which JUCE reads from the child; -1 when not found

    std::unique_ptr<bridge::BridgeServer> bridge;
    juce::String pageLostReason;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceWebBrowserComponent)
};

} // namespace ZK
