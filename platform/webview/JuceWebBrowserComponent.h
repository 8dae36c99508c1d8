#pragma once

#include "platform/webview/WebBrowserOptions.h"

#include <memory>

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
// Constructed just before JUCE's browser component, which forks the child process that runs WebKit:
// that child (and only it) ends with exit status 0 on SIGTERM instead of dying of the signal. JUCE's
// teardown sends SIGTERM to a child that has not exited within 1.5 s and then loops until the child
// has "exited"; a child killed by the signal never counts as exited, so the closing editor would spin
// forever on the message thread (seen on a loaded machine, where WebKit's own shutdown is that slow).
struct WebKitChildExitsOnTerm
{
    WebKitChildExitsOnTerm();
};
} // namespace detail

class JuceWebBrowserComponent : private detail::WebKitChildExitsOnTerm, public juce::WebBrowserComponent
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

    // Sends an event to the page while this component is visible; otherwise the event is lost.
    void emitEventIfBrowserIsVisible (const juce::String& eventId, const juce::var& payload);

    // A page that has finished loading is shown.
    void pageFinishedLoading (const juce::String& url) override;

    juce::String resourceRootSuffix{"/"};

private:
    explicit JuceWebBrowserComponent (const Options& options);

    std::unique_ptr<bridge::BridgeServer> bridge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceWebBrowserComponent)
};

} // namespace ZK
