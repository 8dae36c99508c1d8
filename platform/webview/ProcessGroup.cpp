#include "platform/webview/ProcessGroup.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <vector>

#if TWV_WRAPS_FORK
extern "C" pid_t __real_fork();
extern "C" pid_t __real_waitpid (pid_t pid, int* status, int options);
#endif

namespace ZK::processGroup
{
namespace
{
// How often the message thread looks whether ended leaders have exited; a killed process takes a few
// milliseconds to go.
constexpr int lookMs = 20;
// How long the reaper waits for killed leaders when it goes.
constexpr juce::uint32 finalWaitMs = 3000;
// How often it looks whether children of the plug-in's own code have exited, while no leader waits.
constexpr int childLookMs = 250;

// Children that the plug-in's own code started with fork and that nobody has reaped yet (only in the
// plug-in, which is linked so that its calls to fork and waitpid come to the wrappers at the end).
std::mutex forkedLock;
std::vector<pid_t> forkedChildren;

// Looks once whether each child forked here has exited, and reaps it then. False when none is left. The
// lock is held throughout: a child its starter reaps meanwhile is forgotten before its number could name
// another process.
bool reapForkedChildren()
{
    const std::scoped_lock lock (forkedLock);
#if TWV_WRAPS_FORK
    std::erase_if (forkedChildren,
                   [] (pid_t child)
                   {
                       int status = 0;
                       return __real_waitpid (child, &status, WNOHANG) != 0; // reaped, or not ours any more
                   });
#endif
    return !forkedChildren.empty();
}

// A number that cannot lead a group of ours: kill and waitid would read 0 or less as "every process of
// the caller's group", "every process" or "any child".
bool isNoLeader (pid_t leader)
{
    return leader <= 0;
}

class Reaper : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    // The plug-in may go within milliseconds of the editor: the leaders have had SIGKILL, but the system
    // may not have ended them yet, and one left unreaped would stay a zombie of the host for as long as
    // the host runs. The wait ends as soon as they are gone, milliseconds on an idle machine; on one
    // loaded several times over, ending a killed WebKit takes the system seconds. The bound keeps a host
    // from hanging on one the system cannot end.
    ~Reaper() override
    {
        const auto until = juce::Time::getMillisecondCounter() + finalWaitMs;
        for (timerCallback(); !leaders.empty() && juce::Time::getMillisecondCounter() < until;
             timerCallback())
            juce::Thread::sleep (1);
        clearSingletonInstance();
    }

    void add (pid_t leader)
    {
        leaders.push_back (leader);
        startTimer (lookMs);
    }

    void lookForForkedChildren()
    {
        if (leaders.empty())
            startTimer (childLookMs);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Reaper)

private:
    void timerCallback() override
    {
        std::erase_if (leaders,
                       [] (pid_t leader)
                       {
                           int status = 0;
                           return reapIfExited (leader, status) != Exit::running;
                       });
        const bool childrenLeft = reapForkedChildren();
        if (!leaders.empty())
            return;
        if (childrenLeft)
            startTimer (childLookMs);
        else
            stopTimer();
    }

    std::vector<pid_t> leaders;
};

JUCE_IMPLEMENT_SINGLETON (Reaper)

} // namespace

void end (pid_t leader)
{
    if (!isNoLeader (leader))
        kill (-leader, SIGKILL);
}

Exit reapIfExited (pid_t leader, int& status)
{
    if (isNoLeader (leader))
        return Exit::lost;
    // Looked at without reaping it, so that its number still names its group while that is ended.
    siginfo_t info{};
    if (waitid (P_PID, static_cast<id_t> (leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return Exit::lost;
    if (info.si_pid == 0)
        return Exit::running;
    end (leader);
    return waitpid (leader, &status, WNOHANG) == leader ? Exit::reaped : Exit::lost;
}

void reapWhenExited (pid_t leader)
{
    if (isNoLeader (leader))
        return;
    Reaper::getInstance()->add (leader);
}

} // namespace ZK::processGroup

#if TWV_WRAPS_FORK
// The plug-in is linked so that every call of its own code (JUCE's included) to fork and waitpid comes
// here. JUCE asks programs for the desktop's settings as its display starts (gsettings for the theme and
// the scale), waits 200 ms for each, and leaves one that is slower unreaped: a zombie of the host for as
// long as the host runs, one more per instance. Those children, and every other the plug-in's code starts
// with fork, are reaped here once they have exited, unless their starter reaps them first; the host's own
// children are never looked at.
extern "C"
{
pid_t __wrap_fork()
{
    const auto child = __real_fork();
    if (child <= 0)
        return child; // the child itself (which only execs) or a failure: nothing to record
    {
        const std::scoped_lock lock (ZK::processGroup::forkedLock);
        ZK::processGroup::forkedChildren.push_back (child);
    }
    using ZK::processGroup::Reaper;
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating())
    {
        if (messages->isThisTheMessageThread())
            Reaper::getInstance()->lookForForkedChildren();
        else
            juce::MessageManager::callAsync ([] { Reaper::getInstance()->lookForForkedChildren(); });
    }
    return child;
}

pid_t __wrap_waitpid (pid_t pid, int* status, int options)
{
    // The plug-in's code never waits without WNOHANG for a child it forked; a wait that blocks must not
    // hold the lock.
    std::unique_lock lock (ZK::processGroup::forkedLock, std::defer_lock);
    if ((options & WNOHANG) != 0)
        lock.lock();
    const auto reaped = __real_waitpid (pid, status, options);
    const auto forgotten = reaped > 0 ? reaped : reaped < 0 && errno == ECHILD && pid > 0 ? pid : 0;
    if (forgotten > 0)
    {
        if (!lock.owns_lock())
            lock.lock();
        std::erase (ZK::processGroup::forkedChildren, forgotten);
    }
    return reaped;
}
}
#endif
