#pragma once

// A raw loopback client for the bridge's tests: it can do what no well-behaved client library does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace twv_test
{
using namespace std::chrono_literals;

// A client socket on 127.0.0.1 that sends what it is given, as slowly as it likes.
class RawClient
{
public:
    explicit RawClient (int port) : fd (::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons (static_cast<std::uint16_t> (port));
        connected = ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }
    ~RawClient() { ::close (fd); }

    // False once the server has closed or reset the connection.
    bool send (std::string_view bytes)
    {
        while (!bytes.empty())
        {
            const auto sent = ::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes.remove_prefix (static_cast<std::size_t> (sent));
        }
        return true;
    }

    // Everything the server sends until it closes, or until nothing came for `quiet`.
    std::string receive (std::chrono::milliseconds quiet = 3s)
    {
        std::string text;
        char buffer[4096];
        for (pollfd p{fd, POLLIN, 0}; ::poll (&p, 1, static_cast<int> (quiet.count())) > 0;)
        {
            const auto got = ::recv (fd, buffer, sizeof (buffer), 0);
            if (got <= 0)
                break;
            text.append (buffer, static_cast<std::size_t> (got));
        }
        return text;
    }

    // Whether the server ends the connection within `wait` (whatever it sent before).
    bool endedByServer (std::chrono::milliseconds wait)
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd p{fd, POLLIN, 0};
            if (::poll (&p, 1, 20) > 0 && ::recv (fd, buffer, sizeof (buffer), 0) <= 0)
                return true;
        }
        return false;
    }

    // The port of this client's end (what the server sees as its peer's).
    int localPort() const
    {
        sockaddr_in address{};
        socklen_t size = sizeof (address);
        return ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &size) == 0 ? ntohs (address.sin_port) : -1;
    }

    bool connected = false;

private:
    int fd;
};
} // namespace twv_test
