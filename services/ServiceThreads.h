#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace ZK
{

// One web request that another thread may cancel. The request's own thread attaches its stream
// while it runs; cancel (any thread) aborts a running stream and keeps a later one from starting.
class CancellableRequest
{
public:
    // Request thread: registers the stream; false when the request was cancelled already.
    bool attach (juce::WebInputStream& stream);
    // Request thread: the stream is about to go; cancel no longer touches it.
    void detach();

    void cancel();
    bool isCancelled() const;

private:
    mutable std::mutex lock;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;
};

// Cancels a request when its time is up, unless the deadline is dropped first (it then ends at once).
// Holds a thread of its own for its lifetime; made and dropped on the request's thread.
class RequestDeadline
{
public:
    RequestDeadline (std::shared_ptr<CancellableRequest> request, std::chrono::milliseconds limit);
    ~RequestDeadline();

private:
    std::mutex lock;
    std::condition_variable changed;
    bool dropped = false;
    std::thread watcher;
};

// The background threads of the online services, process-wide. Every thread is tracked and joined:
// finished ones when the next one starts, the rest (cancelled first) when JUCE shuts down, which a
// plug-in client does when its last instance goes, and at the latest when the library unloads, so
// no thread is still running code of the library after that. Any thread may call it.
class ServiceThreads
{
public:
    static ServiceThreads& instance();

    // Runs `job` on a new thread; stopAll cancels `request` to end the job early.
    void launch (std::shared_ptr<CancellableRequest> request, std::function<void()> job);

    // Cancels every running request and waits for every thread to end. Later launches still work.
    void stopAll();

    // Threads whose job has not returned yet.
    int runningCount() const;

    ~ServiceThreads();

private:
    ServiceThreads() = default;

    struct Entry
    {
        std::shared_ptr<CancellableRequest> request;
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };

    mutable std::mutex lock;
    std::list<Entry> entries;
    bool shutdownHookInstalled = false;

    friend struct ServiceThreadsShutdownHook;
};

} // namespace ZK
