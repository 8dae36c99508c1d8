#include "platform/webview/SigpipeBlock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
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

} // namespace
