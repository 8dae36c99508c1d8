/*
 * Gives tests a real HTTP endpoint on loopback. Every GET or POST is recorded under a mutex, then
 * answered with the fixed status and JSON body, or handed to a custom handler. While holding is
 * set, each handler thread waits on the condition variable after recording its request, so a test
 * can look at requests that are still in flight and then call release(). waitForRequests and
 * requests() read the same record under the same lock.
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 (free port) that records every request and answers with a set
// status and body, optionally holding the answer until release() or stop().
class LoopbackServer
{
public:
    // A copy of each request, kept after the server's own request object is gone.
    struct Request
    {
        std::string method, path, query, body;
        httplib::Headers headers;

        // Returns an empty string when the header is absent; a repeated header yields only one of
        // its values.
        std::string header (const std::string& name) const
        {
            const auto found = headers.find (name);
            return found == headers.end() ? std::string() : found->second;
        }

        // Counts the copies of a header, which shows whether it was sent more than once.
        std::size_t headerCount (const std::string& name) const { return headers.count (name); }
    };

    // Answers every request itself once it is recorded.
    using Handler = std::function<void (const httplib::Request&, httplib::Response&)>;

    LoopbackServer (int statusToSend, std::string bodyToSend, bool holdAnswers = false, Handler answerer = {})
        : status (statusToSend), body (std::move (bodyToSend)), custom (std::move (answerer)),
          holding (holdAnswers)
    {
        const auto handler = [this] (const httplib::Request& req, httplib::Response& res)
        { answer (req, res); };
        // The ".*" pattern routes every path to the same handler.
        server.Get (".*", handler);
        server.Post (".*", handler);
        port = server.bind_to_any_port ("127.0.0.1");
        // A port of zero or below means binding failed, so the constructor throws instead of
        // giving out an unusable address.
        if (port <= 0)
            throw std::runtime_error ("no free loopback port");
        thread = std::thread ([this] { server.listen_after_bind(); });
        // Waiting until the server runs means address() is usable and requests are served as soon
        // as the constructor returns.
        while (!server.is_running())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~LoopbackServer() { stop(); }

    void stop()
    {
        // Releasing first lets held handler threads finish, so the server can stop and the thread
        // can be joined.
        release();
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    std::string address() const { return "http://127.0.0.1:" + std::to_string (port); }

    // Lets held answers go.
    void release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        holding = false;
        changed.notify_all();
    }

    // Returns a copy taken under the lock, so the caller can read it while more requests arrive.
    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return received;
    }

    bool waitForRequests (std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds (10))
    {
        std::unique_lock<std::mutex> guard (lock);
        // Returns false if fewer than count requests arrived within the limit.
        return changed.wait_for (guard, limit, [&] { return received.size() >= count; });
    }

private:
    void answer (const httplib::Request& req, httplib::Response& res)
    {
        std::unique_lock<std::mutex> guard (lock);
        // Recording and notifying come before the hold, so waitForRequests sees held requests too.
        received.push_back ({req.method, req.path, queryOf (req.target), req.body, req.headers});
        changed.notify_all();
        changed.wait (guard, [this] { return !holding; });
        if (custom)
        {
            // The lock is dropped before the custom handler runs, so that handler can call
            // requests() without deadlocking on this non-recursive mutex.
            guard.unlock();
            custom (req, res);
            return;
        }
        res.status = status;
        res.set_content (body, "application/json");
    }

    static std::string queryOf (const std::string& target)
    {
        const auto q = target.find ('?');
        // Everything after the first '?' in the raw target, or empty without one.
        return q == std::string::npos ? std::string() : target.substr (q + 1);
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    const int status;
    const std::string body;
    const Handler custom;

    // Mutable so the const requests() can lock it.
    mutable std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock; release() is the only place that clears it.
    bool holding;
    std::vector<Request> received;
};
