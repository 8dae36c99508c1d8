#include "platform/webview/SigpipeBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// SIGPIPE with its default action (the test program ignores it otherwise) and a pipe with no reader,
// as when the process at the other end has died. A fault ends this test program.
class SigpipeBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::signal (SIGPIPE, SIG_DFL);
        int ends[2];
        ASSERT_EQ (pipe (ends), 0);
        close (ends[0]);
        writeEnd = ends[1];
    }

    void TearDown() override
    {
        if (writeEnd >= 0)
            close (writeEnd);
        std::signal (SIGPIPE, previous);
    }

    static sigset_t sigpipeOnly()
    {
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, SIGPIPE);
        return set;
    }

    static bool pending()
    {
        sigset_t set;
        sigemptyset (&set);
        sigpending (&set);
        return sigismember (&set, SIGPIPE) == 1;
    }

    static bool blocked()
    {
        sigset_t mask;
        pthread_sigmask (SIG_SETMASK, nullptr, &mask);
        return sigismember (&mask, SIGPIPE) == 1;
    }

    int writeEnd = -1;
    void (*previous) (int) = SIG_DFL;
};

TEST_F (SigpipeBlockTest, AWriteToAPipeWithoutReaderFailsAndLeavesNoSignalBehind)
{
    ASSERT_FALSE (blocked());
    for (int round = 0; round < 2; ++round) // the second finds the thread as the first left it
    {
        ssize_t written = 0;
        int error = 0;
        {
            const ZK::SigpipeBlock block;
            EXPECT_TRUE (blocked());
            written = write (writeEnd, "x", 1);
            error = errno;
        }
        EXPECT_EQ (written, -1);
        EXPECT_EQ (error, EPIPE);
        EXPECT_FALSE (pending());
        EXPECT_FALSE (blocked());
    }
}

TEST_F (SigpipeBlockTest, ASignalPendingBeforeStaysPendingAndTheMaskIsRestored)
{
    const auto set = sigpipeOnly();
    sigset_t before;
    pthread_sigmask (SIG_BLOCK, &set, &before);
    pthread_kill (pthread_self(), SIGPIPE); // someone else's, raised before the block
    ASSERT_TRUE (pending());
    {
        const ZK::SigpipeBlock block;
        EXPECT_EQ (write (writeEnd, "x", 1), -1);
    }
    EXPECT_TRUE (pending()); // not taken away from its owner
    EXPECT_TRUE (blocked()); // blocked before, blocked after
    const timespec noWait{};
    EXPECT_EQ (sigtimedwait (&set, nullptr, &noWait), SIGPIPE);
    EXPECT_FALSE (pending()); // the two were one pending signal
    pthread_sigmask (SIG_SETMASK, &before, nullptr);
}

TEST_F (SigpipeBlockTest, NestedBlocksEndInReverseOrder)
{
    {
        const ZK::SigpipeBlock outer;
        {
            const ZK::SigpipeBlock inner;
            EXPECT_EQ (write (writeEnd, "x", 1), -1);
        }
        EXPECT_TRUE (blocked());
        EXPECT_FALSE (pending());
        EXPECT_EQ (write (writeEnd, "x", 1), -1);
    }
    EXPECT_FALSE (blocked());
    EXPECT_FALSE (pending());
}

// What the process's own handling of SIGPIPE gets after a block, for each way a SIGPIPE can arise while
// it is held: the one the block's own write raises is the block's, every other one is the host's. A thread
// that had SIGPIPE blocked before collects its signals itself (sigwait); otherwise a handler counts them.
// Each case runs in a child process of its own, which has one thread, so that a signal sent to the whole
// process can only wait for this one; the child's exit status is the count.
struct SignalCase
{
    const char* what;
    bool blockedBefore, ownWrite, sentToProcess;
    int hostGets;
};

std::atomic<int> handled{0};

extern "C" void countSigpipe (int)
{
    ++handled;
}

int sigpipesTheHostGets (const SignalCase& c, int writeEnd)
{
    const auto child = fork();
    if (child == 0)
    {
        std::signal (SIGPIPE, countSigpipe);
        sigset_t set;
        sigemptyset (&set);
        sigaddset (&set, SIGPIPE);
        sigset_t none;
        sigemptyset (&none);
        pthread_sigmask (SIG_SETMASK, c.blockedBefore ? &set : &none, nullptr);
        {
            const ZK::SigpipeBlock block;
            if (c.ownWrite && write (writeEnd, "x", 1) != -1)
                _exit (100);
            if (c.sentToProcess)
                kill (getpid(), SIGPIPE);
        }
        int got = handled.load();
        const timespec noWait{};
        while (c.blockedBefore && sigtimedwait (&set, nullptr, &noWait) == SIGPIPE)
            ++got;
        _exit (got);
    }
    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 200;
}

TEST_F (SigpipeBlockTest, OnlyTheSignalOfItsOwnWriteIsTakenFromTheHost)
{
    const SignalCase cases[]{
        {"own write", false, true, false, 0},
        {"sent to the process", false, false, true, 1},
        {"own write and sent to the process", false, true, true, 1},
        {"own write, blocked before", true, true, false, 1},
        {"sent to the process, blocked before", true, false, true, 1},
        {"own write and sent to the process, blocked before", true, true, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sigpipesTheHostGets (c, writeEnd), c.hostGets) << c.what;
}

} // namespace
