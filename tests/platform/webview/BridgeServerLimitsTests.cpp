// The bridge's server under attack: floods, slow and idle clients, hostile bodies and paths. Every
// client here is a raw loopback socket, so that it can do what no well-behaved client library does.
#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/BridgeServer.h"
#include "platform/webview/ConnectionGuard.h"
#include "RawClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace
{
using namespace std::chrono_literals;
using twv_test::RawClient;
using ZK::WebBrowserOptions;

std::string statusLine (const std::string& response)
{
    return response.substr (0, response.find ("\r\n"));
}

std::size_t openDescriptors()
{
    return static_cast<std::size_t> (std::distance (std::filesystem::directory_iterator ("/proc/self/fd"),
                                                    std::filesystem::directory_iterator()));
}

// The client ports of the connections this process's server on `port` still holds: each socket of it not
// closed yet, whichever of its descriptors (the server's, the guard's copy) shows it.
std::set<int> connectionsHeld (int port)
{
    std::set<int> clients;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        const int fd = std::atoi (entry.path().filename().c_str());
        sockaddr_in local{}, peer{};
        socklen_t size = sizeof (local);
        if (::getsockname (fd, reinterpret_cast<sockaddr*> (&local), &size) != 0 || local.sin_family != AF_INET ||
            ntohs (local.sin_port) != port)
            continue;
        size = sizeof (peer);
        if (::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &size) == 0)
            clients.insert (ntohs (peer.sin_port));
    }
    return clients;
}

std::size_t residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
}

template <typename Fn> auto whilePumping (Fn work)
{
    auto result = std::async (std::launch::async, std::move (work));
    while (result.wait_for (0ms) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return result.get();
}

class BridgeLimits : public ::testing::Test
{
protected:
    void start (ZK::bridge::ConnectionLimits limits = {})
    {
        const auto options =
            WebBrowserOptions()
                .withNativeIntegrationEnabled()
                .withEventListener ("pageEvent", [this] (const juce::var&) { ++events; })
                .withResourceProvider (
                    [this] (const juce::String& url) -> std::optional<WebBrowserOptions::Resource>
                    {
                        requestedUrls.add (url);
                        WebBrowserOptions::Resource page;
                        page.data.resize (url == "/big" ? 8 * 1024 * 1024 : 4, std::byte ('x'));
                        page.mimeType = "text/plain";
                        return page;
                    });
        server = std::make_unique<ZK::bridge::BridgeServer> (options, limits);
        ASSERT_TRUE (server->start());
        port = server->getPort();
        host = "Host: 127.0.0.1:" + std::to_string (port) + "\r\n";
        cookie = "Cookie: twv_bridge_" + std::to_string (port) + "=" + server->getToken() + "\r\n";
        postLine = "POST /" + server->getToken() + "/__juce__/post?page=0 HTTP/1.1\r\n";
    }

    // A page request from a well-behaved client.
    int fetchPage()
    {
        return whilePumping (
            [this]
            {
                httplib::Client client ("127.0.0.1", port);
                client.set_read_timeout (30, 0);
                const auto res = client.Get (
                    "/", {{"Cookie", "twv_bridge_" + std::to_string (port) + "=" + server->getToken()}});
                return res ? res->status : -1;
            });
    }

    std::unique_ptr<ZK::bridge::BridgeServer> server;
    int port = 0;
    std::string host, cookie, postLine;
    int events = 0;
    juce::StringArray requestedUrls;
};

TEST_F (BridgeLimits, HostileRequestsAreRefusedBeforeAnythingElseIsAnswered)
{
    start();
    const std::string json = "Content-Type: application/json\r\n";
    struct Case
    {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"chunked body",
         postLine + host + cookie + json + "Transfer-Encoding: chunked\r\n\r\n4\r\n[1]\n\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required"},
        {"compressed body",
         postLine + host + cookie + json +
             "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x00",
         "HTTP/1.1 415 Unsupported Media Type"},
        {"a gigabyte announced", postLine + host + cookie + json + "Content-Length: 1073741824\r\n\r\n[",
         "HTTP/1.1 413 Content Too Large"},
        {"100-continue before admission",
         postLine + "Host: evil.example\r\n" + cookie + json +
             "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"range before admission", "GET / HTTP/1.1\r\n" + host + "Range: bytes=-1\r\n\r\n",
         "HTTP/1.1 404 Not Found"},
        {"second host", "GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n" + cookie + "\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"second origin",
         postLine + host + cookie + json + "Origin: http://127.0.0.1:" + std::to_string (port) +
             "\r\nOrigin: http://evil.example\r\nContent-Length: 2\r\n\r\n[]",
         "HTTP/1.1 403 Forbidden"},
        {"header flood", "GET / HTTP/1.1\r\n" + host + cookie + std::string (64 * 1024, 'X') + ": 1\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (auto& c : cases)
    {
        RawClient client (port);
        ASSERT_TRUE (client.connected) << c.what;
        client.send (c.request);
        EXPECT_EQ (statusLine (client.receive()), c.status) << c.what;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (events, 0);
    EXPECT_TRUE (requestedUrls.isEmpty());
}

TEST_F (BridgeLimits, FloodsOfRequestLineAndHeadersAreNotBuffered)
{
    start();
    const auto before = residentBytes();
    const std::string chunk (1024 * 1024, 'a');
    for (const auto* flood : {"request line", "headers"})
    {
        RawClient client (port);
        client.send (std::string (flood) == "headers" ? "GET / HTTP/1.1\r\nX-Flood: " : "GET /");
        // The server stops reading long before 64 MiB: sending fails or the bytes go nowhere.
        for (int mib = 0; mib < 64 && client.send (chunk); ++mib)
        {
        }
        EXPECT_TRUE (client.endedByServer (5s)) << flood;
    }
    EXPECT_LT (residentBytes(), before + 16 * 1024 * 1024);
    EXPECT_EQ (fetchPage(), 200);
}

TEST_F (BridgeLimits, IdleAndSlowClientsLeaveRoomForThePageAndNeverDelayStopping)
{
    ZK::bridge::ConnectionLimits limits;
    limits.maxConnections = 16;
    limits.maxWaiting = 8;
    start (limits);
    const auto descriptorsBefore = openDescriptors();

    std::vector<std::unique_ptr<RawClient>> idle, slow;
    for (int i = 0; i < 200; ++i)
        idle.push_back (std::make_unique<RawClient> (port));
    for (int i = 0; i < 8; ++i)
        slow.push_back (std::make_unique<RawClient> (port));
    // Stopped and joined however the test ends (a failed check returns early).
    std::jthread trickler (
        [&] (std::stop_token stop)
        {
            // One byte of the request line every 100 ms, for as long as the server lets each go on.
            const std::string line = "GET /" + std::string (1000, 'a');
            for (std::size_t at = 0; !stop.stop_requested() && at < line.size();
                 ++at, std::this_thread::sleep_for (100ms))
                for (auto& client : slow)
                    client->send (line.substr (at, 1));
        });

    // The flood has gone through once the last idle client is cut off: the slow ones, newer, now fill
    // the room for waiting connections (a page request in the middle of a flood is pushed out with it).
    ASSERT_TRUE (idle.back()->endedByServer (30s)) << "the last idle client was not cut off within 30 s";
    // Connections cut off count against the server's limit until it has closed them: the page has room
    // once the server holds none of the idle clients' any more. Told by the clients' ports, not by a count
    // of descriptors, which the slow clients' connections raise as the server gets round to accepting them
    // (under load the last idle one ended while older ones were still held and no slow one was accepted).
    // Every idle client has been accepted by then (in the order they came), so one let go is not held again.
    std::set<int> idlePorts;
    for (auto& client : idle)
        idlePorts.insert (client->localPort());
    const auto idleHeld = [&]
    {
        const auto held = connectionsHeld (port);
        return std::count_if (held.begin(), held.end(), [&] (int client) { return idlePorts.contains (client); });
    };
    const auto closing = std::chrono::steady_clock::now() + 30s;
    auto stillHeld = idleHeld();
    for (; stillHeld > 0 && std::chrono::steady_clock::now() < closing; stillHeld = idleHeld())
        std::this_thread::sleep_for (10ms);
    ASSERT_EQ (stillHeld, 0) << "the server still held cut-off connections after 30 s";
    EXPECT_EQ (fetchPage(), 200);
    // The server's side of all those clients: at most its own limit, with the guard's duplicates.
    EXPECT_LE (openDescriptors(),
               descriptorsBefore + idle.size() + slow.size() + 2 * limits.maxConnections + 4);

    server.reset(); // the editor closes
    trickler.request_stop();
    trickler.join();
    int ended = 0;
    for (auto* clients : {&idle, &slow})
        for (auto& client : *clients)
            ended += client->endedByServer (20s) ? 1 : 0;
    EXPECT_EQ (ended, static_cast<int> (idle.size() + slow.size()));
}

TEST_F (BridgeLimits, ExactlyTheLimitMayWaitForItsRequestAndOneMoreCutsOffTheOldest)
{
    for (const unsigned limit : {1u, 3u, 32u})
    {
        ZK::bridge::ConnectionLimits limits;
        limits.maxWaiting = limit;
        ZK::bridge::ConnectionGuard guard (limits);
        // Each connection is one end of a socket pair; the guard cutting it off shows as an end at the other.
        struct Pair
        {
            int server = -1, client = -1;
            ZK::bridge::ConnectionGuard::Connection* connection = nullptr;
            bool cutOff() const
            {
                char byte;
                return ::recv (client, &byte, 1, MSG_DONTWAIT) == 0;
            }
        };
        std::vector<Pair> pairs;
        const auto open = [&]
        {
            int fds[2];
            EXPECT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
            pairs.push_back ({fds[0], fds[1], guard.opened (fds[0])});
        };
        const auto cutOff = [&]
        {
            std::vector<std::size_t> which;
            for (std::size_t i = 0; i < pairs.size(); ++i)
                if (pairs[i].cutOff())
                    which.push_back (i);
            return which;
        };

        // One whose request arrived does not count, whatever its age.
        open();
        guard.requestArrived (pairs[0].connection);
        for (unsigned i = 0; i < limit; ++i)
            open();
        EXPECT_EQ (cutOff(), std::vector<std::size_t>{}) << limit << " waiting";
        open();
        EXPECT_EQ (cutOff(), std::vector<std::size_t>{1}) << limit << " + 1 waiting: the oldest waiting goes";
        open();
        EXPECT_EQ (cutOff(), (std::vector<std::size_t>{1, 2})) << limit << " + 2 waiting";

        for (auto& p : pairs)
        {
            guard.closed (p.connection);
            ::close (p.server);
            ::close (p.client);
        }
    }
}

TEST_F (BridgeLimits, ARequestThatTricklesIsCutOffAtItsDeadline)
{
    ZK::bridge::ConnectionLimits limits;
    limits.requestDeadline = 300ms;
    start (limits);
    struct Case
    {
        const char* what;
        std::string sentAtOnce, trickled;
    };
    const Case cases[] = {
        {"headers", "GET / HTTP/1.1\r\n", "X-Slow: " + std::string (200, 'a')},
        {"body", postLine + host + cookie + "Content-Type: application/json\r\nContent-Length: 200\r\n\r\n[",
         std::string (199, ' ')},
    };
    for (auto& c : cases)
    {
        RawClient client (port);
        ASSERT_TRUE (client.send (c.sentAtOnce)) << c.what;
        // Every byte comes well within any idle timeout; the whole request would take 10 s.
        bool cutOff = false;
        for (std::size_t at = 0; at < c.trickled.size() && !cutOff; ++at)
            cutOff = !client.send (c.trickled.substr (at, 1)) || client.endedByServer (50ms);
        EXPECT_TRUE (cutOff) << c.what;
    }
    EXPECT_EQ (fetchPage(), 200);
}

TEST_F (BridgeLimits, AClientThatVanishesMidAnswerRaisesNoSignal)
{
    const auto previous = std::signal (SIGPIPE, SIG_DFL);
    start();
    EXPECT_EQ (std::signal (SIGPIPE, SIG_DFL), SIG_DFL); // starting the server changed nothing
    for (int i = 0; i < 3; ++i)
    {
        RawClient client (port);
        client.send ("GET /big HTTP/1.1\r\n" + host + cookie + "\r\n");
    } // closed unread: the large answer is written into a closed socket
    for (int i = 0; i < 30; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (fetchPage(), 200); // the process is still here
    EXPECT_EQ (std::signal (SIGPIPE, previous), SIG_DFL);
}

} // namespace
