#include "platform/webview/JuceWebBrowserComponent.h"

#include "platform/webview/BridgeServer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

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

// Views that left their window and wait for the message thread to reach their deletion. JUCE deletes
// this at shutdown, before its message queue and while its X connection is still open, so a view whose
// turn never came is deleted then; the callbacks queued behind it are dropped unrun.
class RetiredViews : public juce::DeletedAtShutdown
{
public:
    ~RetiredViews() override { clearSingletonInstance(); }

    // Returns the ticket that release takes: a number, since a later view may reuse a deleted one's address.
    std::uint64_t add (std::unique_ptr<JuceWebBrowserComponent> view)
    {
        views.push_back ({++lastTicket, std::move (view)});
        return lastTicket;
    }

    static void release (std::uint64_t ticket)
    {
        auto* self = getInstanceWithoutCreating();
        if (self == nullptr)
            return;
        const auto found = std::find_if (self->views.begin(), self->views.end(),
                                         [ticket] (const auto& retired) { return retired.first == ticket; });
        if (found == self->views.end())
            return;
        // Out of the list before it goes: its teardown may take a while and must find the list whole.
        const auto doomed = std::move (found->second);
        self->views.erase (found);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredViews)

private:
    std::vector<std::pair<std::uint64_t, std::unique_ptr<JuceWebBrowserComponent>>> views;
    std::uint64_t lastTicket = 0;
};

JUCE_IMPLEMENT_SINGLETON (RetiredViews)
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

JuceWebBrowserComponent::Owned JuceWebBrowserComponent::create (const Options& options)
{
    return Owned (new JuceWebBrowserComponent (options));
}

JuceWebBrowserComponent::~JuceWebBrowserComponent()
{
    bridge.reset();
}

void JuceWebBrowserComponent::DeferredDelete::operator() (JuceWebBrowserComponent* view) const
{
    if (view == nullptr)
        return;
    std::unique_ptr<JuceWebBrowserComponent> owned (view);
    owned->bridge.reset();
    if (auto* parent = owned->getParentComponent())
        parent->removeChildComponent (owned.get());
    owned->setVisible (false);
#if JUCE_LINUX || JUCE_BSD
    // Without a client the embedded window matches no further X event, so it queues no new callback
    // behind the deletion posted below.
    for (auto* child : owned->getChildren())
        if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
            embedded->removeClient();
#endif
    const auto ticket = RetiredViews::getInstance()->add (std::move (owned));
    // The queue runs in order: every callback queued before this one has run when it comes.
    if (!juce::MessageManager::callAsync ([ticket] { RetiredViews::release (ticket); }))
        RetiredViews::release (ticket); // no message loop any more: nothing queued can run either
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
