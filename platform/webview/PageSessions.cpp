#include "platform/webview/PageSessions.h"

#include "platform/webview/BridgeProtocol.h"

#include <algorithm>
#include <random>

namespace ZK::bridge
{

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
    if (closed)
        return {};
    pages.push_back (page);
    while (pages.size() > maxPages)
    {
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

bool PageSessions::push (Page& page, std::string message)
{
    // A page that stopped reading loses what does not fit rather than growing without bound.
    if (page.queue.size() >= maxQueuedPerPage)
        return false;
    page.queue.push_back (std::move (message));
    return true;
}

bool PageSessions::send (const std::string& pageId, std::string message)
{
    std::lock_guard guard (lock);
    for (auto& page : pages)
        if (page->id == pageId && !page->gone)
        {
            const auto queued = push (*page, std::move (message));
            changed.notify_all();
            return queued;
        }
    return false;
}

void PageSessions::broadcast (const std::string& message)
{
    std::lock_guard guard (lock);
    for (auto& page : pages)
        if (page->attached && !page->gone)
            push (*page, message);
    changed.notify_all();
}

bool PageSessions::takeMessages (Page& page, std::chrono::milliseconds wait, std::vector<std::string>& out)
{
    std::unique_lock guard (lock);
    changed.wait_for (guard, wait, [&] { return page.gone || closed || !page.queue.empty(); });
    if (page.gone || closed)
        return false;
    out.assign (std::make_move_iterator (page.queue.begin()), std::make_move_iterator (page.queue.end()));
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
