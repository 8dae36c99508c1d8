/*
 * Runs the online services' web requests on background threads that are tracked until joined and
 * can be cancelled. A job attaches its stream to a CancellableRequest, which stopAll or a
 * RequestDeadline may cancel. launch reaps finished threads and installs the shutdown hook when
 * none is installed. stopAll and the singleton's destructor cancel and join the rest.
 */
#include "services/ServiceThreads.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace ZK
{

bool CancellableRequest::attach (juce::WebInputStream& s)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Checked under the same lock that cancel takes, so a cancel either sees this stream or makes
    // this attach fail; nothing falls between.
    if (cancelled)
        return false;
    stream = &s;
    return true;
}

void CancellableRequest::detach()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Must run before the stream is destroyed, so cancel never calls into a freed stream.
    stream = nullptr;
}

void CancellableRequest::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;
    // The lock is held through stream->cancel, so detach waits until that call returns.
    if (stream != nullptr)
        stream->cancel();
}

RequestDeadline::RequestDeadline (std::shared_ptr<CancellableRequest> request,
                                  std::chrono::milliseconds limit)
{
    watcher = std::thread (
        [this, request = std::move (request), limit]
        {
            std::unique_lock<std::mutex> guard (lock);
            // wait_for returns false only when the limit has passed with dropped still false; a
            // drop wakes it early and nothing is cancelled.
            if (!changed.wait_for (guard, limit, [this] { return dropped; }))
                request->cancel();
        });
}

RequestDeadline::~RequestDeadline()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        dropped = true;
    }
    changed.notify_all();
    // Joined before the members go, because the watcher reaches lock, changed and dropped through
    // this.
    watcher.join();
}

bool CancellableRequest::isCancelled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return cancelled;
}

// Joins the service threads when JUCE shuts down (the last plug-in instance has gone).
struct ServiceThreadsShutdownHook : public juce::DeletedAtShutdown
{
    ~ServiceThreadsShutdownHook() override
    {
        auto& threads = ServiceThreads::instance();
        {
            const std::lock_guard<std::mutex> guard (threads.lock);
            // Cleared first, so a launch after JUCE shuts down installs a new hook for the next
            // shutdown.
            threads.shutdownHookInstalled = false;
        }
        threads.stopAll();
    }
};

ServiceThreads& ServiceThreads::instance()
{
    static ServiceThreads threads;
    return threads;
}

ServiceThreads::~ServiceThreads()
{
    stopAll();
}

void ServiceThreads::launch (std::shared_ptr<CancellableRequest> request, std::function<void()> job)
{
    std::list<Entry> done;
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = entries.begin(); it != entries.end();)
        {
            auto next = std::next (it);
            // splice moves the entry, thread included, without copying. The joins happen after the
            // lock is released, so a slow join never blocks other callers.
            if (it->finished->load())
                done.splice (done.end(), entries, it);
            it = next;
        }

        if (!shutdownHookInstalled)
        {
            // Owned by JUCE's DeletedAtShutdown list, which deletes it when JUCE shuts down.
            new ServiceThreadsShutdownHook();
            shutdownHookInstalled = true;
        }

        auto finished = std::make_shared<std::atomic<bool>> (false);
        entries.push_back ({std::move (request), finished,
                            std::thread (
                                [job = std::move (job), finished]
                                {
                                    job();
                                    // Set only after job returns, so a thread reaped by launch has
                                    // no work left and its join is short.
                                    finished->store (true);
                                })});
    }
    for (auto& entry : done)
        entry.thread.join();
}

void ServiceThreads::stopAll()
{
    std::list<Entry> all;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Swapping empties the tracked list at once; threads launched meanwhile are left for a
        // later stopAll.
        all.swap (entries);
    }
    // Every request is cancelled before any join, so the threads wind down together rather than
    // one after another.
    for (auto& entry : all)
        if (entry.request != nullptr)
            entry.request->cancel();
    for (auto& entry : all)
        entry.thread.join();
}

int ServiceThreads::runningCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (
        std::count_if (entries.begin(), entries.end(), [] (const Entry& e) { return !e.finished->load(); }));
}

} // namespace ZK
