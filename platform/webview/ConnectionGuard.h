#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>

namespace ZK::bridge
{

// Limits of the loopback server's connections. Tests shorten the times.
struct ConnectionLimits
{
    unsigned maxConnections = 64;       // accepted at once; more wait in the listen queue
    unsigned maxWaiting = 32;           // connections whose request has not fully arrived
    std::size_t maxHeaderBytes = 32768; // request line and headers (the server's per-connection memory)
    std::chrono::milliseconds requestDeadline{15000}; // whole request and answer, event streams excepted
    unsigned idleSeconds = 5;                         // no byte moved in either direction
    unsigned streamIdleSeconds = 30; // an event stream's, which the server writes at least every 16 s
};

// Keeps every connection of the loopback server within its bounds, whatever the client does: a request
// that has not been answered by its deadline is cut off, the connection that waited longest for its
// request is cut off when too many wait, and stop cuts off every connection at once. Cutting off shuts
// the socket down (through a duplicate descriptor the guard owns, so a descriptor the server has closed
// and the system has handed out again is never touched); the server's thread for that connection then
// sees the end and finishes. Thread-safe: the server's threads report, a thread of its own watches.
class ConnectionGuard
{
public:
    struct Connection;

    explicit ConnectionGuard (ConnectionLimits limits);
    ~ConnectionGuard(); // stops

    // A connection was accepted on socket fd; the handle stays valid until closed (fd is duplicated).
    Connection* opened (int fd);
    // Null (a connection the server could not report) is ignored.
    void requestArrived (Connection* connection); // no longer waits for its request
    void becameStream (Connection* connection);   // an event stream: open for as long as the page
    void closed (Connection* connection);

    // Cuts off every connection, now and any opened later.
    void cutAll();
    void stop();

    const ConnectionLimits& getLimits() const noexcept { return limits; }

private:
    void watch();
    void cut (Connection& connection);

    const ConnectionLimits limits;
    std::mutex lock;
    std::condition_variable wake;
    std::list<Connection> connections; // oldest first
    bool cuttingAll = false, stopping = false;
    std::thread watcher;
};

struct ConnectionGuard::Connection
{
    int fd = -1;
    std::chrono::steady_clock::time_point opened;
    bool waiting = true, stream = false, cutOff = false;
};

} // namespace ZK::bridge
