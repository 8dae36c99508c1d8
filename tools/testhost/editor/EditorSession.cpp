/*
 * Runs the editor command. It collects the flags, readies a scratch home folder holding the debug
 * log, then loads the plug-in and opens and closes its editor as many times as asked. Every check
 * is called at fixed points in each opening: shown, pageWaited, beforeClose and closed. They are
 * also called once around all openings: beforeLoading, beforeOpenings and afterOpenings. The log
 * is read between these calls. ownChildren is a snapshot that prepareDataFolder takes and
 * hostsOwnChildren hands out.
 */
#include "EditorSession.h"

#include "EditorChecks.h"
#include "EditorLog.h"
#include "tools/support/ChildProcesses.h"
#include "tools/testhost/Arguments.h"
#include "tools/testhost/DesktopAtoms.h"

#include <algorithm>
#include <iostream>

namespace testhost
{
namespace
{
// Filled only by prepareDataFolder when it makes the window manager's atoms; empty otherwise.
std::set<pid_t> ownChildren;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

EditorCommand::EditorCommand() : checks (makeEditorChecks()) {}

std::vector<EditorFlag> EditorCommand::flags()
{
    // Relative paths are resolved against the working directory at the time the flag is read.
    const auto file = [] (const juce::String& path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };
    auto& s = session;
    std::vector<EditorFlag> all{
        {"--screenshot", "FILE.png", [&s, file] (const juce::String& v) { s.screenshot = file (v); }},
        {"--timeout", "SECONDS",
         [&s] (const juce::String& v) { s.timeoutMs = positiveInt (v, "--timeout") * 1000; }},
        {"--reopen", nullptr, [&s] (const juce::String&) { s.openings = 2; }},
        {"--openings", "N", [&s] (const juce::String& v) { s.openings = positiveInt (v, "--openings"); }},
        {"--bare-display", nullptr, [&s] (const juce::String&) { s.bareDisplay = true; }},
        {"--native-title-bar", nullptr, [&s] (const juce::String&) { s.nativeTitleBar = true; }},
    };
    // The session's own flags come first, then each check's, in the checks' order.
    for (auto& check : checks)
        for (auto& flag : check->flags())
            all.push_back (std::move (flag));
    return all;
}

void EditorCommand::checkFlags() const
{
    for (const auto& check : checks)
        check->checkFlags();
}

juce::File prepareDataFolder (const juce::File& scratch, bool makeWindowManagerAtoms)
{
    // The atoms come first: without a display nothing else is done.
    if (makeWindowManagerAtoms && !createWindowManagerAtoms())
        throw Failure ("no X display to open the editor on");
    if (!scratch.createDirectory())
        throw Failure ("cannot make a scratch folder: " + scratch.getFullPathName().toStdString());
    // The plug-in's data folder lies in the user's configuration folder, which JUCE finds from HOME (or
    // XDG_CONFIG_HOME where that is set), as this process's JUCE does.
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    // This process's own JUCE starts its display (and asks gsettings) before the plug-in is there. Not on a
    // bare display: JUCE looks the window manager's atoms up without making them, and there only the
    // plug-in's editor makes them, later.
    if (makeWindowManagerAtoms)
    {
        juce::Desktop::getInstance().getDisplays();
        // The snapshot is taken after getDisplays, so the children that this process's display
        // start launched are among them.
        for (const auto child : childProcesses())
            ownChildren.insert (child);
    }
    const auto log = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("Verrin/com.verrin.tarnwellreverb/log.html");
    if (!log.create())
        throw Failure ("cannot make the plug-in's debug log");
    return log;
}

const std::set<pid_t>& hostsOwnChildren()
{
    return ownChildren;
}

int runEditor (const PluginLoader& load, const EditorCommand& command, const juce::File& logFile)
{
    const auto& checks = command.checks;
    const auto& options = command.session;
    // Every check gets beforeLoading before the plug-in exists, so anything it sets up is in place
    // when the plug-in loads.
    for (const auto& check : checks)
        check->beforeLoading (load);
    auto host = load(); // the plug-in releases its resources as it goes
    auto& plugin = host->instance();
    if (!plugin.hasEditor())
        throw Failure ("the plug-in has no editor");
    Session session{host, logFile, options};
    bool allPassed = true;
    for (const auto& check : checks)
        allPassed = check->beforeOpenings (session) && allPassed;
    for (int number = 1; number <= options.openings; ++number)
    {
        const bool last = number == options.openings;
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            throw Failure ("the plug-in made no editor");
        double closing = 0.0;
        {
            // The window lives in this inner scope, so it is destroyed before editor.reset(). The
            // window does not own the editor.
            EditorWindow window (*editor, options.nativeTitleBar);
            Opening opening{session, *editor, window, number, last};
            std::cout << "EDITOR " << editor->getWidth() << "x" << editor->getHeight() << std::endl;
            for (const auto& check : checks)
                check->shown (opening);
            const bool loaded = waitForPage (logFile, options.timeoutMs, session.rowsShown);
            std::cout << (loaded ? "LOADED" : "NOT LOADED") << std::endl;
            allPassed = allPassed && loaded;
            for (const auto& check : checks)
                allPassed = check->pageWaited (opening, loaded) && allPassed;
            // Prints the rows that the checks' pageWaited steps caused to be logged.
            printRows (readRows (logFile), session.rowsShown);
            for (const auto& check : checks)
                check->beforeClose (opening);
            // The close is timed from just before the window lets go of the editor. The end time
            // is taken after the window and the editor are both gone.
            closing = now();
            window.clearContentComponent();
        }
        editor.reset();
        // Read before any check looks at what the close left, so that its figure holds the close alone.
        const Close close{number, last, closing, now()};
        for (const auto& check : checks)
            check->closed (close);
        // After the last opening, a check that removes something at the close skips the 200 ms
        // pump, so the close is followed at once by afterOpenings.
        if (last && std::any_of (checks.begin(), checks.end(),
                                 [] (const auto& c) { return c->removesAtTheLastClose(); }))
            break;
        HostedPlugin::pumpMessages (200);
    }
    for (const auto& check : checks)
        check->afterOpenings (session);
    return allPassed ? 0 : 1;
}

} // namespace testhost
