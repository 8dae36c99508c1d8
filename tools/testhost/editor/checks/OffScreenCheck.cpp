// Ways off the screen, what the editor costs while it is off, and what it shows once back, under a window
// manager.
//
// --cpu SECONDS: once the last opening has loaded and its cover has gone and 3 s more, reads from /proc the
// processor time of every process under the host over that time with the window shown, then takes the window
// off the screen as --hide says, the editor and its web view staying, and once the editor has logged that its
// page is off the screen (15 s at most; "STILL SEEN ..." when it never did) reads it again. Prints "CPU SHOWN
// <command>=<percent of one core> ..." and "CPU HIDDEN ...", one entry per command name.
//
// --hide minimise|withdraw|cover: how --cpu and --reshow-with take the window off (OffScreen below);
// minimise when not given.
//
// --reshow-with NAME=VALUE: once the last opening has loaded, takes the screen with that setting applied and
// without, then takes the window off the screen as --hide says, applies the setting while it is off and shows
// it again; prints "RESHOWN SEEN <went 0|1> <back 0|1> MOVED <pixels> LEFT <pixels>": whether the editor
// heard that its page went off and came back, how many pixels the setting changes on the page shown, and how
// many of the screen shown again differ from the one with the setting.
#include "tools/support/ChildProcesses.h"
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/EditorLog.h"
#include "tools/testhost/editor/OffScreen.h"
#include "tools/testhost/editor/ScreenCapture.h"
#include "tools/testhost/Arguments.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace testhost
{
namespace
{
// The processor time each command under this process used over `ms`, in percent of one core.
std::map<std::string, double> cpuOver (int ms)
{
    std::map<pid_t, ProcessEntry> before;
    for (const auto& process : descendantProcesses())
        before[process.pid] = process;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    HostedPlugin::pumpMessages (ms);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::map<std::string, double> percent;
    for (const auto& process : descendantProcesses())
    {
        const auto earlier = before.find (process.pid);
        const auto used = process.cpuSeconds - (earlier != before.end() ? earlier->second.cpuSeconds : 0.0);
        percent[process.command] += 100.0 * used / seconds;
    }
    return percent;
}

void printCpu (const char* state, const std::map<std::string, double>& percent)
{
    std::cout << "CPU " << state;
    for (const auto& [command, share] : percent)
        std::cout << " " << command << "=" << juce::String (share, 1);
    std::cout << std::endl;
}

// The processes' CPU with the editor's window shown, then taken off the screen `how` (OffScreen).
void measureCpu (juce::DocumentWindow& window, int ms, const juce::File& log, const juce::String& how)
{
    // The opening's own work (the page's reveal, WebKit's first paints) is over by then: its cover has gone
    // (on a loaded machine many seconds after the page asked for the state), and 3 s more.
    const auto shows = [&log]
    {
        const auto rows = readRows (log);
        return std::any_of (rows.begin(), rows.end(),
                            [] (const LogRow& row) { return row.message.startsWith ("Opening: shown"); });
    };
    for (int waited = 0; waited < 60000 && !shows(); waited += 100)
        HostedPlugin::pumpMessages (100);
    HostedPlugin::pumpMessages (3000);
    printCpu ("SHOWN", cpuOver (ms));
    const OffScreen off (window, how);
    // Measured once the editor has heard that its page is off the screen, when the hidden figure would
    // otherwise hold shown frames; one that never hears is measured after the wait, as it is.
    if (!waitUntilSeen (log, false))
        std::cout << "STILL SEEN 15 s after the window went (" << how << ")" << std::endl;
    printCpu ("HIDDEN", cpuOver (ms));
}

// A parameter moved while the window is off the screen reaches the page once it shows again: the screen
// with the window taken off `how`, `setting` applied meanwhile and the window shown again, against the
// screen with `setting` applied while shown and the one without. Prints "RESHOWN SEEN <0|1> <0|1> MOVED
// <pixels> LEFT <pixels>": whether the editor heard that its page went and came back, how many pixels the
// setting changes on the page shown, and how many of those the screen shown again still has otherwise than
// with the setting (the meters' faded trails, which differ from one showing to the next, count in both).
void reshowWith (HostedPlugin& host, juce::Component& editor, juce::DocumentWindow& window,
                 const juce::File& log, const juce::String& how, const juce::String& setting)
{
    const auto target = host.resolveSetting (setting);
    const auto before = HostedPlugin::Setting{target.parameter, target.parameter->getValue()};
    HostedPlugin::apply (target);
    const auto withSetting = waitForStillScreen (editor, 20000);
    HostedPlugin::apply (before);
    const auto without = waitForStillScreen (editor, 20000);
    bool went = false, back = false;
    {
        const OffScreen off (window, how);
        went = waitUntilSeen (log, false);
        HostedPlugin::apply (target);
        HostedPlugin::pumpMessages (1000);
    }
    back = waitUntilSeen (log, true);
    const auto again = waitForStillScreen (editor, 20000);
    std::cout << "RESHOWN SEEN " << (went ? 0 : 1) << " " << (back ? 1 : 0) << " MOVED "
              << pixelsDiffering (withSetting, without) << " LEFT "
              << pixelsDiffering (again, withSetting, &withSetting, &without) << std::endl;
}

class OffScreenCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {
            {"--cpu", "SECONDS", [this] (const juce::String& v) { cpuMs = positiveInt (v, "--cpu") * 1000; }},
            {"--hide", "minimise|withdraw|cover",
             [this] (const juce::String& v)
             {
                 if (v != "minimise" && v != "withdraw" && v != "cover")
                     throw Failure ("--hide takes minimise, withdraw or cover: " + v.toStdString());
                 hide = v;
             }},
            {"--reshow-with", "NAME=VALUE", [this] (const juce::String& v) { reshowSetting = v; }}};
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        if (!(loaded && opening.last))
            return true;
        const auto& log = opening.session.log;
        if (cpuMs > 0)
            measureCpu (opening.window, cpuMs, log, hide);
        if (reshowSetting.isNotEmpty())
            reshowWith (*opening.session.host, opening.editor, opening.window, log, hide, reshowSetting);
        return true;
    }

private:
    int cpuMs = 0;
    juce::String hide = "minimise", reshowSetting;
};
} // namespace

std::unique_ptr<EditorCheck> makeOffScreenCheck()
{
    return std::make_unique<OffScreenCheck>();
}

} // namespace testhost
