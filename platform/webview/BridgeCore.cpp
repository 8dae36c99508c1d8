/*
 * Checks batches of page messages on a server thread, then runs them on the message thread. A
 * native-function call goes to the registered function, which gets a one-shot completion that
 * sends its result back to the calling page; any other event goes to every listener registered for
 * its id. post checks the page, parses and checks the whole batch, counts it against
 * maxPendingDeliveries and only then queues it, and deliver relies on that check having passed.
 * emitEvent sends plug-in events to the pages keyed by stream, and stop wakes any waiter before
 * closing the pages.
 */
#include "platform/webview/BridgeCore.h"

#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/BridgeScript.h"

namespace ZK::bridge
{

// The initialisation data is built once from the options, and each bridge gets its own random
// token.
BridgeCore::BridgeCore (const WebBrowserOptions& o)
    : options (o), initialisationData (makeInitialisationData (o)), token (makeRandomHexId())
{
}

// A linear search in which the first registration wins when names repeat; the pointer points into
// options, which is const, so it stays valid for the bridge's lifetime.
const WebBrowserOptions::NativeFunction* BridgeCore::findFunction (const juce::String& name) const
{
    for (auto& [functionName, function] : options.getNativeFunctions())
        if (functionName == name)
            return &function;
    return nullptr;
}

bool BridgeCore::hasListener (const juce::String& eventId) const
{
    for (auto& listener : options.getEventListeners())
        if (listener.first == eventId)
            return true;
    return false;
}

// Stops at the first message that has no receiver and leaves its reason in error, so that no
// message of a rejected batch is ever run.
bool BridgeCore::allDeliverable (const std::vector<PageMessage>& messages, juce::String& error) const
{
    for (auto& message : messages)
    {
        if (message.eventId == invokeEvent)
        {
            const auto invocation = parseInvocation (message.payload);
            if (!invocation)
                error = "malformed native function call";
            else if (findFunction (invocation->name) == nullptr)
                error = "unknown native function \"" + invocation->name + "\"";
            else
                continue;
            // Reached by both the malformed case and the unknown-function case; a known function
            // continues to the next message.
            return false;
        }
        if (!hasListener (message.eventId))
        {
            error = "no listener for event \"" + message.eventId + "\"";
            return false;
        }
    }
    return true;
}

BridgeCore::Posted BridgeCore::post (const std::string& pageId, const std::string& body, juce::String& error)
{
    // A page that is no longer known is refused before its body is parsed.
    if (!pages.isKnown (pageId))
        return Posted::gonePage;
    auto messages = parsePageMessages (body, error);
    if (!messages)
        return Posted::malformed;
    if (!allDeliverable (*messages, error))
        return Posted::undeliverable;
    // A page that floods the plug-in is refused rather than queued without bound on the message thread.
    if (pendingDeliveries.fetch_add (1) >= maxPendingDeliveries)
    {
        // fetch_add returns the old count, so with 64 batches pending the 65th sees 64 and undoes
        // its own increment here.
        pendingDeliveries.fetch_sub (1);
        return Posted::busy;
    }
    const auto posted = juce::MessageManager::callAsync (
        [weak = weak_from_this(), pageId, batch = std::move (*messages)]
        {
            if (auto self = weak.lock())
            {
                // The slot is freed as the batch starts to run. If the bridge has gone, nothing
                // runs and the counter goes with the bridge.
                self->pendingDeliveries.fetch_sub (1);
                self->deliver (pageId, batch);
            }
        });
    if (posted)
        return Posted::accepted;
    // The message thread did not take the job, so the slot it reserved is given back.
    pendingDeliveries.fetch_sub (1);
    return Posted::busy;
}

void BridgeCore::deliver (const std::string& pageId, const std::vector<PageMessage>& messages)
{
    for (auto& message : messages)
    {
        if (message.eventId == invokeEvent)
        {
            // Neither check is repeated here: allDeliverable already parsed this payload and found
            // the function before the batch was queued.
            const auto invocation = parseInvocation (message.payload);
            (*findFunction (invocation->name)) (invocation->params,
                                                makeCompletion (pageId, invocation->resultId));
            continue;
        }
        // Every listener registered under this id receives the payload, in registration order.
        for (auto& [eventId, listener] : options.getEventListeners())
            if (eventId == message.eventId)
                listener (message.payload);
    }
}

// Completes once: the first value goes to the page that made the call, if that page still exists.
WebBrowserOptions::NativeFunctionCompletion BridgeCore::makeCompletion (const std::string& pageId,
                                                                        const juce::var& resultId)
{
    // The flag is shared by every copy of the returned function, so copying it does not allow a
    // second completion.
    auto completed = std::make_shared<std::atomic<bool>> (false);
    return [weak = weak_from_this(), pageId, resultId, completed] (juce::var result)
    {
        // exchange returns the old value, so only the first call sees false and sends anything.
        if (completed->exchange (true))
            return;
        if (auto self = weak.lock())
        {
            auto payload = new juce::DynamicObject();
            payload->setProperty ("promiseId", resultId);
            payload->setProperty ("result", result);
            self->pages.send (pageId, makeNativeMessage (completeEvent, juce::var (payload)));
        }
    };
}

std::size_t BridgeCore::emitEvent (const juce::String& eventId, const juce::var& payload)
{
    auto stream = eventId.toStdString();
    // For example, eventId "level" with a payload whose index is 3 gives the stream "level#3". A
    // payload with no index gives just "level".
    if (const auto index = payload.getProperty ("index", {}); !index.isVoid())
        stream += "#" + index.toString().toStdString();
    return pages.broadcast (makeNativeMessage (eventId, payload), stream);
}

void BridgeCore::stop()
{
    {
        // stopping is set under waitLock so that a waiter, which tests it under the same lock,
        // cannot miss the change between its test and its wait.
        std::lock_guard guard (waitLock);
        stopping = true;
    }
    waitChanged.notify_all();
    pages.closeAll();
}

} // namespace ZK::bridge
