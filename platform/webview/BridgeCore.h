#pragma once

#include "platform/webview/PageMessages.h"
#include "platform/webview/PageSessions.h"
#include "platform/webview/WebBrowserOptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ZK::bridge
{

// What the bridge does, apart from HTTP: the pages and their queues, native functions and listeners run
// on the message thread, completions routed back to the page that called. Server threads use it
// through the server, which outlives them; work posted to the message thread and completions hold weak
// references, so whatever arrives after the bridge has gone finds nothing and is dropped.
class BridgeCore : public std::enable_shared_from_this<BridgeCore>
{
public:
    explicit BridgeCore (const WebBrowserOptions& options);

    // Any thread. Runs fn (BridgeCore&) on the message thread and waits for its result; nullopt when the
    // bridge stops meanwhile or the message thread does not answer in time (no thread waits forever).
    template <typename Fn>
    auto callOnMessageThread (Fn fn) -> std::optional<decltype (fn (std::declval<BridgeCore&>()))>;

    enum class Posted
    {
        accepted,
        gonePage,
        malformed,
        undeliverable,
        busy
    };
    // Server thread. Checks a POSTed batch and hands it to the message thread; nothing runs unless the
    // whole batch is well formed and every message has a receiver.
    Posted post (const std::string& pageId, const std::string& body, juce::String& error);

    // Message thread. Each event id, and each index within one where the payload has one, is a stream of
    // values: a page whose queue is full keeps only the newest of each (PageSessions::broadcast). Returns
    // how many events the pages dropped for it.
    std::size_t emitEvent (const juce::String& eventId, const juce::var& payload);

    // Ends every stream and every wait; later calls find nothing.
    void stop();

    const WebBrowserOptions& getOptions() const noexcept { return options; }
    const juce::var& getInitialisationData() const noexcept { return initialisationData; }
    const std::string& getToken() const noexcept { return token; }
    PageSessions& getPages() noexcept { return pages; }

private:
    const WebBrowserOptions::NativeFunction* findFunction (const juce::String& name) const;
    bool hasListener (const juce::String& eventId) const;
    bool allDeliverable (const std::vector<PageMessage>& messages, juce::String& error) const;
    void deliver (const std::string& pageId, const std::vector<PageMessage>& messages);
    WebBrowserOptions::NativeFunctionCompletion makeCompletion (const std::string& pageId,
                                                                const juce::var& resultId);

    const WebBrowserOptions options;
    const juce::var initialisationData;
    const std::string token;
    PageSessions pages;
    std::atomic<int> pendingDeliveries{0};

    std::mutex waitLock;
    std::condition_variable waitChanged;
    bool stopping = false;
};

template <typename Fn>
auto BridgeCore::callOnMessageThread (Fn fn) -> std::optional<decltype (fn (std::declval<BridgeCore&>()))>
{
    using Result = decltype (fn (*this));
    struct Slot
    {
        bool done = false;
        std::optional<Result> value;
    };
    auto slot = std::make_shared<Slot>();
    {
        std::lock_guard guard (waitLock);
        if (stopping)
            return std::nullopt;
    }
    const auto posted = juce::MessageManager::callAsync (
        [weak = weak_from_this(), slot, fn = std::move (fn)]() mutable
        {
            auto self = weak.lock();
            if (self == nullptr)
                return;
            auto value = fn (*self);
            std::lock_guard guard (self->waitLock);
            slot->value = std::move (value);
            slot->done = true;
            self->waitChanged.notify_all();
        });
    if (!posted)
        return std::nullopt;
    std::unique_lock guard (waitLock);
    waitChanged.wait_for (guard, std::chrono::seconds (10), [&] { return slot->done || stopping; });
    return slot->done ? std::move (slot->value) : std::nullopt;
}

} // namespace ZK::bridge
