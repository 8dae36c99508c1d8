#include "platform/webview/JuceWebBrowserComponent.h"

#include "platform/webview/BridgeServer.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace ZK
{
namespace
{
// Set while JUCE's browser component is being constructed (it forks its WebKit child then).
std::atomic<bool> forkingWebKitChild{false};

extern "C" void exitOnTerm (int)
{
    _exit (0);
}

extern "C" void armForkedChild()
{
    // Runs in every child this process forks; a fork by another thread in that same moment gets the
    // handler too, and loses it again if it goes on to exec.
    if (forkingWebKitChild.load())
        std::signal (SIGTERM, exitOnTerm);
}
} // namespace

detail::WebKitChildExitsOnTerm::WebKitChildExitsOnTerm()
{
    static std::once_flag registered;
    std::call_once (registered, [] { pthread_atfork (nullptr, nullptr, armForkedChild); });
    forkingWebKitChild.store (true);
}

JuceWebBrowserComponent::JuceWebBrowserComponent (const Options& options)
    : juce::WebBrowserComponent (options.getBrowserOptions()),
      bridge (std::make_unique<bridge::BridgeServer> (options))
{
    forkingWebKitChild.store (false);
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
