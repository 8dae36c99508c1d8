/*
 * Keeps the bridge's pages in a deque, oldest first, each a shared Page with its queued messages
 * and attached/gone flags; one mutex guards all of it, and one condition variable wakes stream
 * threads blocked in takeMessages. A page is made by open, claimed once by attach, fed by send or
 * broadcast through push, drained by takeMessages, and ended by detach, eviction or closeAll. Each
 * of those ends sets gone, so a waiting stream returns false.
 */
#include "platform/webview/PageSessions.h"

#include "platform/webview/BridgeProtocol.h"

#include <algorithm>
#include <random>
#include <set>

namespace ZK::bridge
{

// Draws four 32-bit words and writes each as eight hex digits, lowest nibble first, so every id
// has 32 characters.
std::string makeRandomHexId()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device source;
    std::string id;
    for (int word = 0; word < 4; ++word)
    {
        auto bits = static_cast<std::uint32_t> (source());
        for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4)
            id += digits[bits & 0xf];
    }
    return id;
}

std::string PageSessions::open()
{
    auto page = std::make_shared<Page>();
    page->id = makeRandomHexId();
    std::lock_guard guard (lock);
    // After closeAll no page is registered, and the caller gets an empty id.
    if (closed)
        return {};
    pages.push_back (page);
    while (pages.size() > maxPages)
    {
        // The evicted page is marked gone, not just dropped, so a stream still holding it sees
        // gone and ends.
        pages.front()->gone = true;
        pages.pop_front();
    }
    changed.notify_all();
    return page->id;
}

std::shared_ptr<PageSessions::Page> PageSessions::attach (const std::string& pageId)
{
    std::lock_guard guard (lock);
    for (auto& page : pages)
        if (page->id == pageId && !page->attached && !page->gone)
        {
            // A page is claimed only once: a second attach for the same id gets null.
            page->attached = true;
            return page;
        }
    return nullptr;
}

void PageSessions::detach (const std::shared_ptr<Page>& page)
{
    std::lock_guard guard (lock);
    page->gone = true;
    page->queue.clear();
    pages.erase (std::remove (pages.begin(), pages.end(), page), pages.end());
    changed.notify_all();
}

bool PageSessions::push (Page& page, std::string message, const std::string& stream, std::size_t& dropped)
{
    // Example: a full queue [a1, x, a2, b1] (x belongs to no stream) and a new message on stream
    // a. Walking newest first keeps b1 and x and drops a2 and a1, because a is already taken by
    // the new message. That adds 2 to dropped, and the new message is then appended.
    if (page.queue.size() >= maxQueuedPerPage)
    {
        // A page that stopped reading does not grow without bound: of each stream it keeps only the
        // newest message, this one included.
        std::set<std::string> newer;
        if (!stream.empty())
            newer.insert (stream);
        std::deque<Page::Queued> kept;
        for (auto queued = page.queue.rbegin(); queued != page.queue.rend(); ++queued)
            if (queued->stream.empty() || newer.insert (queued->stream).second)
                kept.push_front (std::move (*queued));
        dropped += page.queue.size() - kept.size();
        page.queue = std::move (kept);
        // Still full of messages that are no stream's: what does not fit is lost.
        if (page.queue.size() >= maxQueuedPerPage)
        {
            ++dropped;
            return false;
        }
    }
    page.queue.push_back ({std::move (message), stream});
    return true;
}

bool PageSessions::send (const std::string& pageId, std::string message)
{
    std::lock_guard guard (lock);
    for (auto& page : pages)
        if (page->id == pageId && !page->gone)
        {
            std::size_t dropped = 0;
            const auto queued = push (*page, std::move (message), {}, dropped);
            changed.notify_all();
            return queued;
        }
    return false;
}

std::size_t PageSessions::broadcast (const std::string& message, const std::string& stream)
{
    std::lock_guard guard (lock);
    std::size_t dropped = 0;
    for (auto& page : pages)
        if (page->attached && !page->gone)
            push (*page, message, stream, dropped);
    changed.notify_all();
    return dropped;
}

bool PageSessions::takeMessages (Page& page, std::chrono::milliseconds wait, std::vector<std::string>& out)
{
    std::unique_lock guard (lock);
    changed.wait_for (guard, wait, [&] { return page.gone || closed || !page.queue.empty(); });
    if (page.gone || closed)
        return false;
    // A timeout with nothing queued also reaches here and returns true with out emptied.
    out.clear();
    for (auto& queued : page.queue)
        out.push_back (std::move (queued.message));
    page.queue.clear();
    return true;
}

bool PageSessions::isKnown (const std::string& pageId) const
{
    std::lock_guard guard (lock);
    return std::any_of (pages.begin(), pages.end(), [&] (auto& p) { return p->id == pageId && !p->gone; });
}

void PageSessions::closeAll()
{
    std::lock_guard guard (lock);
    closed = true;
    for (auto& page : pages)
        page->gone = true;
    pages.clear();
    changed.notify_all();
}

} // namespace ZK::bridge
