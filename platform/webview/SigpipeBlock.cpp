#include "platform/webview/SigpipeBlock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace ZK
{
namespace
{
sigset_t sigpipeOnly()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGPIPE);
    return set;
}

enum class Pending
{
    no,
    yes,
    unknown
};

// Whether a SIGPIPE waits for this thread itself, as one raised by its own write to a pipe without a reader
// does; one sent to the whole process waits apart from it (SigPnd against ShdPnd in the thread's status).
Pending sigpipePendingForThisThread()
{
    const int file = open ("/proc/thread-self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return Pending::unknown;
    char text[4096];
    size_t length = 0;
    for (ssize_t n = 0; length + 1 < sizeof (text); length += static_cast<size_t> (n))
    {
        n = read (file, text + length, sizeof (text) - 1 - length);
        if (n < 0 && errno == EINTR)
        {
            n = 0;
            continue;
        }
        if (n <= 0)
            break;
    }
    close (file);
    text[length] = 0;
    const char* field = std::strstr (text, "\nSigPnd:");
    if (field == nullptr)
        return Pending::unknown;
    const auto mask = std::strtoull (field + 8, nullptr, 16);
    return (mask >> (SIGPIPE - 1)) & 1 ? Pending::yes : Pending::no;
}

bool sigpipePendingAtAll()
{
    sigset_t pending;
    sigemptyset (&pending);
    return sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1;
}

// Without the thread's status only whether any SIGPIPE is pending can be told.
bool sigpipePending (Pending forThread)
{
    return forThread == Pending::unknown ? sigpipePendingAtAll() : forThread == Pending::yes;
}

// The innermost block on this thread: a block inside another finds SIGPIPE blocked by that one, not by
// the host.
thread_local const SigpipeBlock* innermost = nullptr;
} // namespace

SigpipeBlock::SigpipeBlock() : outer (innermost)
{
    const auto set = sigpipeOnly();
    wasPending = sigpipePending (sigpipePendingForThisThread());
    pthread_sigmask (SIG_BLOCK, &set, &previousMask);
    blockedByHost = outer != nullptr ? outer->blockedByHost : sigismember (&previousMask, SIGPIPE) == 1;
    innermost = this;
}

SigpipeBlock::~SigpipeBlock()
{
    const auto savedErrno = errno; // the caller may still read the errno of its failed write
    // A thread that had SIGPIPE blocked collects its signals itself (sigwait): they all stay its own.
    if (!blockedByHost && !wasPending && sigpipePending (sigpipePendingForThisThread()))
    {
        // Takes the thread's own first, the one its write raised; one sent to the whole process meanwhile
        // stays pending and is delivered as soon as the mask is restored.
        const auto set = sigpipeOnly();
        const timespec noWait{};
        while (sigtimedwait (&set, nullptr, &noWait) < 0 && errno == EINTR)
        {
        }
    }
    innermost = outer;
    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    errno = savedErrno;
}

} // namespace ZK
