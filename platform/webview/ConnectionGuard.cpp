/*
 * Keeps every accepted connection of the server within its bounds. Server threads report each
 * connection's opening, the arrival of its request, its change to an event stream and its closing,
 * all under one mutex. A watcher thread, started in the constructor, wakes each tick and cuts off
 * every connection that is not a stream and has outlived the request deadline. Cutting off shuts
 * down a duplicate descriptor taken at opening, which closed() closes again. The entries live in a
 * list, so a handle stays valid while other entries come and go.
 */
#include "platform/webview/ConnectionGuard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace ZK::bridge
{
using Clock = std::chrono::steady_clock;

ConnectionGuard::ConnectionGuard (ConnectionLimits l) : limits (l)
{
    watcher = std::thread ([this] { watch(); });
}

ConnectionGuard::~ConnectionGuard()
{
    stop();
}

void ConnectionGuard::cut (Connection& connection)
{
    // The cutOff check makes cutting idempotent: the watcher and cutAll may reach the same
    // connection many times, and it is shut down only once.
    if (!connection.cutOff && connection.fd >= 0)
        ::shutdown (connection.fd, SHUT_RDWR);
    connection.cutOff = true;
}

ConnectionGuard::Connection* ConnectionGuard::opened (int fd)
{
    std::lock_guard guard (lock);
    auto& connection = connections.emplace_back();
    // The duplicate belongs to the guard alone, so a later shutdown can never reach a number the
    // server has closed and the system has handed out again; -1 when descriptors are exhausted.
    connection.fd = ::fcntl (fd, F_DUPFD_CLOEXEC, 0);
    connection.opened = Clock::now();
    if (cuttingAll || connection.fd < 0)
    {
        // No duplicate (descriptors exhausted): nothing could cut it off later, so it goes now.
        ::shutdown (fd, SHUT_RDWR);
        connection.cutOff = true;
        return &connection;
    }
    // Too many connections still waiting for their request: the one that waited longest goes.
    const auto waiting = std::count_if (connections.begin(), connections.end(),
                                        [] (auto& c) { return c.waiting && !c.cutOff; });
    // The count includes the new connection, which starts out waiting. With maxWaiting 32, the
    // 33rd waiting connection cuts off the first waiting one in the list, which is the oldest.
    if (static_cast<unsigned> (waiting) > limits.maxWaiting)
        for (auto& oldest : connections)
            if (oldest.waiting && !oldest.cutOff)
            {
                cut (oldest);
                break;
            }
    return &connection;
}

void ConnectionGuard::requestArrived (Connection* connection)
{
    std::lock_guard guard (lock);
    if (connection != nullptr)
        connection->waiting = false;
}

void ConnectionGuard::becameStream (Connection* connection)
{
    std::lock_guard guard (lock);
    if (connection == nullptr)
        return;
    connection->waiting = false;
    connection->stream = true;
}

void ConnectionGuard::closed (Connection* connection)
{
    std::lock_guard guard (lock);
    if (connection->fd >= 0)
        ::close (connection->fd);
    // After this the handle dangles, so the server must not report on it again.
    connections.remove_if ([connection] (auto& c) { return &c == connection; });
}

void ConnectionGuard::cutAll()
{
    std::lock_guard guard (lock);
    cuttingAll = true;
    for (auto& connection : connections)
        cut (connection);
}

void ConnectionGuard::stop()
{
    {
        std::lock_guard guard (lock);
        // Set under the lock, so the watcher's wait predicate cannot miss it.
        stopping = true;
    }
    wake.notify_all();
    if (watcher.joinable())
        watcher.join();
}

void ConnectionGuard::watch()
{
    // For example, the default 15000 ms deadline gives 1500 ms, clamped to 250; a 50 ms test
    // deadline gives 5, raised to 10.
    const auto tick = std::clamp (limits.requestDeadline / 10, std::chrono::milliseconds (10),
                                  std::chrono::milliseconds (250));
    std::unique_lock guard (lock);
    while (!stopping)
    {
        wake.wait_for (guard, tick, [this] { return stopping; });
        const auto late = Clock::now() - limits.requestDeadline;
        for (auto& connection : connections)
            if (!connection.stream && connection.opened < late)
                cut (connection);
    }
}

} // namespace ZK::bridge
