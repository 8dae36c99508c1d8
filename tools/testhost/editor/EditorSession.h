#pragma once

#include "EditorCheck.h"

#include <set>

namespace testhost
{

// The editor command's line as read: the options of every opening, and the checks with theirs.
struct EditorCommand
{
    EditorCommand();
    EditorCommand (EditorCommand&&) = default;
    EditorCommand& operator= (EditorCommand&&) = default;

    // Every flag of the command: the session's own and each check's. They set this object's fields, so a
    // list is used only while this object stays where it is.
    std::vector<EditorFlag> flags();
    // Once the whole line is read: throws a Failure for flags that do not go together.
    void checkFlags() const;

    SessionOptions session;
    std::vector<std::unique_ptr<EditorCheck>> checks;
};

// Loads the plug-in, opens its editor in a real window, as a host does, and waits until its page has
// loaded (it asked the plug-in for its state) or the time runs out, for each opening; closes it in
// between and at the end. Prints "EDITOR <width>x<height>" as each opening's window shows, "LOADED" or
// "NOT LOADED" for each, and the log's rows the checks look for (printRows: the page's console errors,
// the page files it could not get, the opening's timeline and each time the page came on or went off the
// screen). The checks (EditorChecks.cpp) do the rest, each as its file says. Returns 0 when every opening
// loaded and every check passed, 1 otherwise.
//
// The page reports through the plug-in's debug log, so the plug-in must be loaded after
// prepareDataFolder made a scratch data folder with the log switched on. Message thread.
int runEditor (const PluginLoader& load, const EditorCommand& command, const juce::File& logFile);

// Points the plug-in's data folder (and the whole home folder) at a new scratch folder (the user's own stays
// untouched) with an empty debug log in it; returns the log file. Call before the plug-in is loaded.
// makeWindowManagerAtoms stands in for a window manager, whose atoms a fresh X server lacks.
juce::File prepareDataFolder (const juce::File& scratch, bool makeWindowManagerAtoms = true);

// The children this process started itself before it loaded the plug-in (prepareDataFolder finds them): its
// own JUCE asks gsettings for the desktop's theme as its display starts.
const std::set<pid_t>& hostsOwnChildren();

} // namespace testhost
