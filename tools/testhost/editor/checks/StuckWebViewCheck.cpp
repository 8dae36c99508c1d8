// A stuck web view, the editor's close and the plug-in's removal.
//
// --stop-web-view: once the last opening has loaded, stops the web view's process (SIGSTOP) as a stuck one
// would be, and 2 s later closes the editor and at once deletes the plug-in, as a host that removes it does.
// Prints "STOPPED <processes>", "STOPPED FOR <ms> ms, <n> resizes" (how long those 2 s took this thread, and
// how many times the window was resized meanwhile), "WINDOW <w>x<h> AFTER <w>x<h> WAS IMPOSED" (the window's
// size once a window manager's larger one was imposed), "CLOSED IN <ms> ms" (the close alone, read as it
// returns), "GROUP UNKILLED AT CLOSE <n>" (processes of the web view's group without their SIGKILL then),
// "DELETED IN <ms> ms" (the plug-in's deletion), "WEB VIEW EXITED <ms> ms AFTER ITS KILL, INTO THE REMOVAL"
// (when the stopped web view's process ended, counted from its kill or the deletion's start, whichever came
// later; "WEB VIEW NOT EXITED" when it had not within 5 s of the close), and once no process of the web
// view's group is left (none running and none exited but not reaped by this process), or 5 s after the
// close, "GROUP LEFT <processes>". Baselines of the same host come first: "BASE DELETED IN <ms> ms", the
// deletion of a plug-in whose editor was never opened, and, for each opening before the last, "BASE CLOSED
// IN <ms> ms", the close of an editor whose web view answers.
#include "tools/support/ChildProcesses.h"
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/WebViewProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testhost
{
namespace
{
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Stops the open editor's web view process as a stuck one would be, and leaves it stopped for a while
// with the editor open. Returns it (the leader of its group), or 0 when there was none.
pid_t stopWebView()
{
    const auto program = openWebView();
    if (program != 0)
        kill (program, SIGSTOP);
    std::cout << "STOPPED " << (program != 0 ? 1 : 0) << std::endl;
    HostedPlugin::pumpMessages (2000);
    return program;
}

// The processes of a group still there: running, or exited and waiting for this process to reap them.
int processesLeft (pid_t group)
{
    const auto members = groupProcesses (group);
    return static_cast<int> (std::count_if (members.begin(), members.end(),
                                            [] (const ProcessEntry& member)
                                            { return member.state != 'Z' || member.parent == getpid(); }));
}

// When a child of this process had its end (SIGKILL) and when it ended, found without reaping it (the
// plug-in reaps it): a thread looks every millisecond until it has ended, or has been reaped already (then
// it ended before), or the watch stops.
class ExitWatch
{
public:
    explicit ExitWatch (pid_t child)
    {
        thread = std::thread (
            [this, child]
            {
                // One look more once told to stop: a thread held up by a loaded machine still sees an end
                // that came meanwhile (found late, which makes the time later, never earlier).
                for (bool last = false; !last;)
                {
                    last = stop.load();
                    const auto at = now();
                    if (killedAt.load() == 0.0 && hasItsEnd (child))
                        killedAt.store (at);
                    siginfo_t info{};
                    const auto looked =
                        waitid (P_PID, static_cast<id_t> (child), &info, WEXITED | WNOHANG | WNOWAIT);
                    if (looked != 0 || info.si_pid == child)
                    {
                        if (killedAt.load() == 0.0)
                            killedAt.store (at);
                        exitedAt.store (now());
                        return;
                    }
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
    }

    // When it was first seen to have had its end, or to have ended (0 while neither was seen). Read after
    // stopAndGetExit.
    double getKilledAt() const { return killedAt.load(); }

    // When it ended (in getMillisecondCounterHiRes's time); 0 if it had not when the watch stopped.
    double stopAndGetExit()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
        return exitedAt.load();
    }

    ~ExitWatch() { stopAndGetExit(); }

    ExitWatch (const ExitWatch&) = delete;
    ExitWatch& operator= (const ExitWatch&) = delete;

private:
    std::atomic<bool> stop{false};
    std::atomic<double> exitedAt{0.0}, killedAt{0.0};
    std::thread thread;
};

class StuckWebViewCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--stop-web-view", nullptr, [this] (const juce::String&) { stopView = true; }}};
    }

    // What a removal costs this host without an editor ever opened, for the stuck view's to be read against.
    void beforeLoading (const PluginLoader& load) override
    {
        if (!stopView)
            return;
        auto unopened = load();
        const auto deleting = now();
        unopened.reset();
        std::cout << "BASE DELETED IN " << juce::roundToInt (now() - deleting) << " ms" << std::endl;
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        if (!(loaded && opening.last && stopView))
            return true;
        auto& window = opening.window;
        const auto resizesBefore = window.resizes();
        const auto stopping = now();
        stopped = stopWebView();
        if (stopped != 0)
            stoppedExit.emplace (stopped);
        std::cout << "STOPPED FOR " << juce::roundToInt (now() - stopping) << " ms, "
                  << window.resizes() - resizesBefore << " resizes" << std::endl;
        // As a window manager that gives windows a size of its own does (a tiling one, or one that fills the
        // screen): a host's window sent back to the editor's size by the view meets the window manager's size
        // again, and again.
        const auto imposed = window.getBounds().withSize (window.getWidth() + 200, window.getHeight() + 200);
        window.setBounds (imposed);
        HostedPlugin::pumpMessages (200);
        std::cout << "WINDOW " << window.getWidth() << "x" << window.getHeight() << " AFTER "
                  << imposed.getWidth() << "x" << imposed.getHeight() << " WAS IMPOSED" << std::endl;
        return true;
    }

    void closed (const Close& close) override
    {
        closedAt = close.began;
        const auto closedMs = juce::roundToInt (close.returned - close.began);
        if (stopped == 0)
        {
            if (stopView)
                std::cout << "BASE CLOSED IN " << closedMs << " ms" << std::endl;
            return;
        }
        // The close ends the stuck web view's group itself, and waits for nothing: each of its processes has
        // had its SIGKILL when the close returns.
        const auto members = groupProcesses (stopped);
        const auto unkilled =
            std::count_if (members.begin(), members.end(),
                           [] (const ProcessEntry& member) { return !hasItsEnd (member.pid); });
        if (unkilled == 0)
            killedByClose = now();
        std::cout << "CLOSED IN " << closedMs << " ms" << std::endl;
        std::cout << "GROUP UNKILLED AT CLOSE " << unkilled << std::endl;
    }

    bool removesAtTheLastClose() const override { return stopped != 0; }

    void afterOpenings (Session& session) override
    {
        if (stopped == 0)
            return;
        const auto deleting = now();
        session.host.reset();
        std::cout << "DELETED IN " << juce::roundToInt (now() - deleting) << " ms" << std::endl;
        while (processesLeft (stopped) > 0 && now() - closedAt < 5000.0)
            HostedPlugin::pumpMessages (20);
        // The one wait a removal may have besides its own work: the system's ending of the killed web view,
        // counted from its kill, so that a removal that holds up the kill itself gets nothing for it.
        const auto exitedAt = stoppedExit->stopAndGetExit();
        const auto killedAt = killedByClose > 0.0 ? killedByClose : stoppedExit->getKilledAt();
        if (exitedAt > 0.0)
            std::cout << "WEB VIEW EXITED "
                      << juce::roundToInt (std::max (0.0, exitedAt - std::max (deleting, killedAt)))
                      << " ms AFTER ITS KILL, INTO THE REMOVAL" << std::endl;
        else
            std::cout << "WEB VIEW NOT EXITED" << std::endl;
        const auto left = processesLeft (stopped);
        std::cout << "GROUP LEFT " << left << std::endl;
        if (left > 0)
            kill (-stopped, SIGKILL); // nothing stopped stays behind a failed run
    }

private:
    bool stopView = false;
    pid_t stopped = 0;
    std::optional<ExitWatch> stoppedExit;
    double closedAt = 0.0, killedByClose = 0.0;
};
} // namespace

std::unique_ptr<EditorCheck> makeStuckWebViewCheck()
{
    return std::make_unique<StuckWebViewCheck>();
}

} // namespace testhost
