#include "platform/webview/SigpipeBlock.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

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

bool sigpipePending()
{
    sigset_t pending;
    sigemptyset (&pending);
    return sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1;
}
} // namespace

SigpipeBlock::SigpipeBlock()
{
    const auto set = sigpipeOnly();
    wasPending = sigpipePending();
    pthread_sigmask (SIG_BLOCK, &set, &previousMask);
}

SigpipeBlock::~SigpipeBlock()
{
    const auto savedErrno = errno; // the caller may still read the errno of its failed write
    if (!wasPending && sigpipePending())
    {
        const auto set = sigpipeOnly();
        const timespec noWait{};
        while (sigtimedwait (&set, nullptr, &noWait) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    errno = savedErrno;
}

} // namespace ZK
