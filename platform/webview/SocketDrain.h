#pragma once

// The one way both ends of the editor's web view socket read it: the plug-in's editor on its timer and
// the web view program on its main loop, each from a non-blocking look at what has arrived.

#include <cerrno>
#include <cstddef>
#include <sys/socket.h>

namespace ZK
{

// Reads everything the stream socket holds now, without waiting, and hands each chunk to take(data,
// size). False once the peer has closed the stream or a read failed: the caller ends its side.
template <typename Take> bool drainSocket (int socket, Take&& take)
{
    char chunk[4096];
    for (;;)
    {
        const auto n = recv (socket, chunk, sizeof (chunk), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        take (static_cast<const char*> (chunk), static_cast<std::size_t> (n));
    }
}

} // namespace ZK
