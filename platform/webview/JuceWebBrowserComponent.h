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
class JuceWebBrowserComponent : public juce::WebBrowserComponent
{
public:
    using Options = WebBrowserOptions;

    explicit JuceWebBrowserComponent (const Options& options);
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
    std::unique_ptr<bridge::BridgeServer> bridge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceWebBrowserComponent)
};

} // namespace ZK
