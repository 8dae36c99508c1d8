#include "platform/webview/JuceWebBrowserComponent.h"

#include "platform/webview/BridgeServer.h"

namespace ZK
{

JuceWebBrowserComponent::JuceWebBrowserComponent (const Options& options)
    : juce::WebBrowserComponent (options.getBrowserOptions()),
      bridge (std::make_unique<bridge::BridgeServer> (options))
{
    if (!bridge->start())
        bridge.reset();
}

JuceWebBrowserComponent::~JuceWebBrowserComponent()
{
    bridge.reset();
}

juce::String JuceWebBrowserComponent::getResourceProviderRoot() const
{
    return bridge != nullptr ? bridge->getRootUrl() : juce::String();
}

void JuceWebBrowserComponent::emitEventIfBrowserIsVisible (const juce::String& eventId,
                                                           const juce::var& payload)
{
    if (bridge != nullptr && isVisible())
        bridge->emitEvent (eventId, payload);
}

void JuceWebBrowserComponent::pageFinishedLoading (const juce::String&)
{
    setVisible (true);
}

} // namespace ZK
