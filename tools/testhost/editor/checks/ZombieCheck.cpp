// Zombies and children the plug-in leaves to its host.
//
// --count-children: once the first opening has loaded, waits until every child of the host that the plug-in
// started other than its web view's (JUCE's, such as gsettings) has exited, 10 s at most, and one second
// more, then prints "PLUGIN CHILDREN <n> seen, <m> unreaped" and "UNREAPED <pid> <command>" for each left a
// zombie. Children the host started before it loaded the plug-in do not count.
//
// --remove-at-close: deletes the plug-in right after the last editor's close and unloads its module, as a
// host that removes the plug-in with its window open does. The web view's program, killed by the close, is
// held from ending (HeldEnd) until the deletion and the unloading have returned, 2 s after they start at
// most. 500 ms after the deletion prints "WEB VIEW END HELD 1" when the program was held until after it
// ended, otherwise "WEB VIEW END HELD 0 <why>" ("PTRACE REFUSED: ..." where ptrace is refused, as Yama's
// ptrace_scope 1 refuses a plain user); "TRACER SHARES <n>", how many of this process's sockets and pipes the
// tracer held (-1 when it did not trace); and "ZOMBIES <n>": the web view's processes (its program and its
// group's) among this process's children that have exited and that nobody has reaped, then "ZOMBIE <pid>
// <command>" for each.
#include "tools/support/ChildProcesses.h"
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/EditorSession.h"
#include "tools/testhost/editor/HeldEnd.h"
#include "tools/testhost/editor/WebViewProcess.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

namespace testhost
{
namespace
{
// Whether a process is the web view's: its program (which leads a process group of its own) or anything
// of its group. What JUCE (this process's or the plug-in's) starts stays in this process's group.
bool isWebViews (const ProcessEntry& process, const std::vector<ProcessEntry>& processes)
{
    return std::any_of (processes.begin(), processes.end(),
                        [&] (const ProcessEntry& leader)
                        { return leader.pid == process.group && leader.command == "twv_webview"; });
}

// The web view's processes that are children of this process, have exited and wait to be reaped.
std::vector<ProcessEntry> webViewZombies()
{
    const auto processes = allProcesses();
    std::vector<ProcessEntry> zombies;
    for (const auto& process : processes)
        if (process.parent == getpid() && process.state == 'Z' && isWebViews (process, processes))
            zombies.push_back (process);
    return zombies;
}

// "ZOMBIES <n>", then one line per zombie ("ZOMBIE <pid> <command>").
void printZombies (const std::vector<ProcessEntry>& zombies)
{
    std::cout << "ZOMBIES " << zombies.size() << std::endl;
    for (const auto& zombie : zombies)
        std::cout << "ZOMBIE " << zombie.pid << " " << zombie.command << std::endl;
}

// The other children of this process that the plug-in started, not its web view's: JUCE's (the plug-in's
// copy asks gsettings too). Seen by looking every 20 ms on a thread of its own, from watch() until report():
// each lives a while (on a busy machine longer than JUCE waits for it), but the plug-in reaps it on the
// message thread, which a sanitizer's build on a loaded machine keeps busy for longer than that at a time,
// so looks made between the host's message batches missed it. A web view program is caught by a look
// between its spawn and its exec as a child of this process's group running this program, so what turns
// out to be the web view's at any later look is left out.
class PluginChildren
{
public:
    ~PluginChildren() { stop(); }

    void watch()
    {
        watcher = std::jthread (
            [this] (std::stop_token stopping)
            {
                while (!stopping.stop_requested())
                {
                    look();
                    std::this_thread::sleep_for (std::chrono::milliseconds (20));
                }
            });
    }

    // Once every child seen has exited (10 s at most) and the plug-in has had a second to reap them,
    // prints "PLUGIN CHILDREN <n> seen, <m> unreaped", then "UNREAPED <pid> <command>" for each left.
    void report()
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (anyRunning() && juce::Time::getMillisecondCounter() < end)
            HostedPlugin::pumpMessages (50);
        HostedPlugin::pumpMessages (1000);
        stop();
        look();
        std::vector<ProcessEntry> unreaped;
        for (const auto& process : allProcesses())
            if (process.parent == getpid() && process.state == 'Z' && isPlugins (process.pid))
                unreaped.push_back (process);
        const auto count =
            std::count_if (seen.begin(), seen.end(), [this] (auto& child) { return isPlugins (child); });
        std::cout << "PLUGIN CHILDREN " << count << " seen, " << unreaped.size() << " unreaped" << std::endl;
        for (const auto& process : unreaped)
            std::cout << "UNREAPED " << process.pid << " " << process.command << std::endl;
    }

private:
    void stop()
    {
        if (watcher.joinable())
        {
            watcher.request_stop();
            watcher.join();
        }
    }

    void look()
    {
        const auto processes = allProcesses();
        const std::scoped_lock lock (guard);
        for (const auto& process : processes)
            if (process.parent == getpid() && !hostsOwnChildren().contains (process.pid))
                (isWebViews (process, processes) ? webViews : seen).insert (process.pid);
    }

    bool isPlugins (pid_t child)
    {
        const std::scoped_lock lock (guard);
        return seen.contains (child) && !webViews.contains (child);
    }

    bool anyRunning()
    {
        const auto processes = allProcesses();
        return std::any_of (processes.begin(), processes.end(),
                            [this] (const ProcessEntry& process)
                            { return process.state != 'Z' && isPlugins (process.pid); });
    }

    std::mutex guard;
    std::set<pid_t> seen, webViews;
    std::jthread watcher;
};

// The longest a removal at the close holds back the web view's end, counted from just before the plug-in's
// removal: within the plug-in's bounded wait for it (3 s from a later start), long after an idle machine
// ends a killed process. The hold ends sooner once the removal has returned, so that a plug-in that looked
// once and went leaves the end behind however long its removal took.
constexpr int heldEndMs = 2000;

class ZombieCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--count-children", nullptr, [this] (const juce::String&) { countChildren = true; }},
                {"--remove-at-close", nullptr, [this] (const juce::String&) { removeAtClose = true; }}};
    }

    bool beforeOpenings (Session&) override
    {
        if (countChildren)
            children.watch();
        return true;
    }

    bool pageWaited (Opening& opening, bool) override
    {
        if (opening.number == 1 && countChildren)
            children.report();
        return true;
    }

    void beforeClose (Opening& opening) override
    {
        if (opening.last && removeAtClose)
            heldEnd.emplace (openWebView());
    }

    bool removesAtTheLastClose() const override { return removeAtClose; }

    void afterOpenings (Session& session) override
    {
        if (!removeAtClose)
            return;
        // The plug-in's own JUCE may shut down as its last instance goes, before its module is unloaded.
        if (heldEnd.has_value())
            heldEnd->holdAtMost (heldEndMs);
        session.host.reset();
        // JUCE's hosting keeps the plug-in's module loaded until it shuts down; this unloads it now, as a
        // host that removes the last instance does, and the plug-in's own JUCE shuts down with it.
        juce::DeletedAtShutdown::deleteAll();
        if (heldEnd.has_value())
            heldEnd->letGo();
        HostedPlugin::pumpMessages (500);
        const auto notHeld = heldEnd.has_value() ? heldEnd->ended() : "no web view's program to hold";
        std::cout << "WEB VIEW END HELD " << (notHeld.empty() ? "1" : "0 " + notHeld) << std::endl;
        if (heldEnd.has_value())
            std::cout << "TRACER SHARES " << heldEnd->sharedWithHost() << std::endl;
        printZombies (webViewZombies());
    }

private:
    bool countChildren = false, removeAtClose = false;
    PluginChildren children;
    std::optional<HeldEnd> heldEnd;
};
} // namespace

std::unique_ptr<EditorCheck> makeZombieCheck()
{
    return std::make_unique<ZombieCheck>();
}

} // namespace testhost
