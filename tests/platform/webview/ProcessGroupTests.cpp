#include "platform/webview/ProcessGroup.h"

#include "tools/support/ChildProcesses.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace ZK;

// A shell leading a group of its own, as the web view's program does, running `script`.
pid_t startLeader (const char* script)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    const char* argv[] = {"/bin/sh", "-c", script, nullptr};
    pid_t leader = 0;
    const auto failed =
        posix_spawn (&leader, argv[0], nullptr, &attributes, const_cast<char**> (argv), environ);
    posix_spawnattr_destroy (&attributes);
    return failed == 0 ? leader : 0;
}

// Processes of the group that are still running (a killed one that waits to be reaped has ended).
int running (pid_t group)
{
    const auto members = groupProcesses (group);
    return static_cast<int> (std::count_if (members.begin(), members.end(),
                                            [] (const ProcessEntry& p) { return p.state != 'Z'; }));
}

// Runs the message loop until `done` (asked once per turn), for 2 s at most; true when it came.
bool pumpUntil (const std::function<bool()>& done)
{
    for (int ms = 0; !done(); ms += 10)
    {
        if (ms >= 2000)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

bool isOurChild (pid_t process)
{
    siginfo_t info{};
    return waitid (P_PID, static_cast<id_t> (process), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// A group whose leader is stuck (stopped) with a process it started: ended, nothing of it runs any more,
// and its leader is reaped by the message thread, which nobody waits for.
TEST (ProcessGroup, AnEndedStuckGroupGoesWholeAndItsLeaderIsReapedWithoutAWait)
{
    const auto leader = startLeader ("sleep 30 & wait");
    ASSERT_GT (leader, 0);
    ASSERT_TRUE (pumpUntil ([&] { return running (leader) == 2; }));
    kill (leader, SIGSTOP);

    processGroup::end (leader);
    processGroup::reapWhenExited (leader);
    EXPECT_TRUE (pumpUntil ([&] { return running (leader) == 0 && !isOurChild (leader); }))
        << running (leader) << " running";
}

// A leader that exits by itself (a crash) leaves what it started to notice late: reaping it ends them and
// gives its wait status.
TEST (ProcessGroup, ReapingALeaderThatExitedEndsWhatItLeftOfItsGroup)
{
    const auto leader = startLeader ("sleep 30 & exit 3");
    ASSERT_GT (leader, 0);
    int status = 0;
    auto exit = processGroup::Exit::running;
    ASSERT_TRUE (pumpUntil (
        [&]
        {
            exit = processGroup::reapIfExited (leader, status);
            return exit != processGroup::Exit::running;
        }));
    EXPECT_EQ (exit, processGroup::Exit::reaped);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 3) << status;
    EXPECT_TRUE (pumpUntil ([&] { return running (leader) == 0; })) << running (leader) << " running";
    EXPECT_EQ (processGroup::reapIfExited (leader, status), processGroup::Exit::lost);
}

// A plug-in removed right after its editor closed: JUCE shuts down within milliseconds of the group's end,
// before the killed leader has exited. It is reaped all the same, not left a zombie of the host for as long
// as the host runs.
TEST (ProcessGroup, AGroupEndedRightBeforeShutdownLeavesNoZombie)
{
    const auto leader = startLeader ("sleep 30 & wait");
    ASSERT_GT (leader, 0);
    ASSERT_TRUE (pumpUntil ([&] { return running (leader) == 2; }));

    processGroup::end (leader);
    processGroup::reapWhenExited (leader);
    juce::DeletedAtShutdown::deleteAll();
    juce::Thread::sleep (500);
    EXPECT_FALSE (isOurChild (leader)) << "state "
                                       << [&]
    {
        for (const auto& member : groupProcesses (leader))
            if (member.pid == leader)
                return member.state;
        return '-';
    }();
}

// A leader of 0 is no group (a view whose process is gone): ending it must not take kill's meaning of
// "the caller's own group". Tried in a child leading a group of its own, which is all that it could end.
TEST (ProcessGroup, ALeaderOfZeroIsNeverSignalled)
{
    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        setpgid (0, 0);
        processGroup::end (0);
        int status = 0;
        _exit (processGroup::reapIfExited (0, status) == processGroup::Exit::lost ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "wait status " << status;
}

} // namespace
