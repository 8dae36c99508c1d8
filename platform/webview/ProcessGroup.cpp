#include "platform/webview/ProcessGroup.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <vector>

namespace ZK::processGroup
{
namespace
{
// How often the message thread looks whether ended leaders have exited; a killed process takes a few
// milliseconds to go.
constexpr int lookMs = 20;
// How long the reaper waits for killed leaders when it goes.
constexpr juce::uint32 finalWaitMs = 3000;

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
        if (leaders.empty())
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
