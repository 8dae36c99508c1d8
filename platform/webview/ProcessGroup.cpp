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

class Reaper : public juce::DeletedAtShutdown, private juce::Timer
{
public:
    ~Reaper() override
    {
        timerCallback();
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
    kill (-leader, SIGKILL);
}

Exit reapIfExited (pid_t leader, int& status)
{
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
    Reaper::getInstance()->add (leader);
}

} // namespace ZK::processGroup
