#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ZK::bridge
{

// The pages the bridge has served, each with the messages waiting for its event stream. A page is born
// when its HTML is served and gone when its stream closes (or when newer pages push it out), so a
// completion for a page that was reloaded or closed never reaches another page.
// Thread-safe: server threads and the message thread call it; every call holds one mutex briefly.
class PageSessions
{
public:
    struct Page;

    // Registers a new page and returns its id; forgets the oldest page beyond the limit.
    std::string open();

    // Claims the event stream of a page; null when the page is unknown, gone or already streaming.
    std::shared_ptr<Page> attach (const std::string& pageId);

    // The page's stream has ended: the page is gone.
    void detach (const std::shared_ptr<Page>& page);

    // Queues a message for one page (even before its stream is attached); false when it is gone.
    bool send (const std::string& pageId, std::string message);

    // Queues a message for every page whose stream is attached. `stream` names what it is the newest value
    // of (empty: nothing): a page whose queue is full keeps only the newest of each stream, so it still
    // ends on every stream's newest value. Returns how many messages the pages dropped for it.
    std::size_t broadcast (const std::string& message, const std::string& stream = {});

    // Waits until the page has messages or the wait times out; returns them (possibly none).
    // Returns false when the page was closed and its stream must end.
    bool takeMessages (Page& page, std::chrono::milliseconds wait, std::vector<std::string>& out);

    bool isKnown (const std::string& pageId) const;

    // Ends every stream and forgets every page; later calls find nothing.
    void closeAll();

private:
    // False when the message did not fit; adds what the page dropped to `dropped`.
    bool push (Page& page, std::string message, const std::string& stream, std::size_t& dropped);

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Page>> pages; // oldest first
    bool closed = false;
};

struct PageSessions::Page
{
    std::string id;
    struct Queued
    {
        std::string message, stream;
    };
    std::deque<Queued> queue;
    bool attached = false;
    bool gone = false;
};

// 128 random bits as 32 lower-case hex digits, from the system's secure source.
std::string makeRandomHexId();

} // namespace ZK::bridge
