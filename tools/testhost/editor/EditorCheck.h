#pragma once

#include "EditorWindow.h"
#include "tools/testhost/HostedPlugin.h"

#include <functional>
#include <memory>
#include <vector>

namespace testhost
{

// A flag of the editor command: its name, the name of its value (nullptr for a flag that takes none), and
// what it sets (given the value, empty for a flag without one). The setter throws a Failure for a bad value.
struct EditorFlag
{
    const char* name;
    const char* value;
    std::function<void (const juce::String&)> set;
};

// What every opening of the session has, whatever is checked.
struct SessionOptions
{
    int timeoutMs = 20000;       // per opening
    int openings = 1;            // more than 1 closes the editor and opens it again, that many times in all
    bool bareDisplay = false;    // the X server is left as it is: none of a window manager's atoms are made
    bool nativeTitleBar = false; // the window has the window manager's title bar, as a JUCE host's has
    juce::File screenshot;       // the editor as the last opening leaves it; none when empty
};

// The session as the checks see it: the plug-in, its log and the options every opening has.
struct Session
{
    std::unique_ptr<HostedPlugin>& host;
    const juce::File& log;
    const SessionOptions& options;
    size_t rowsShown = 0; // the log's rows printed so far (printRows)
    // Set by a check that has taken the screenshot of what it shows (not the settled page) itself.
    bool screenshotTaken = false;
};

// One opening of the editor: its window shown, its page waited for.
struct Opening
{
    Session& session;
    juce::AudioProcessorEditor& editor;
    EditorWindow& window;
    int number; // from 1
    bool last;  // the last opening of the session
};

// One close of the editor: when it began and when it returned (getMillisecondCounterHiRes's time).
struct Close
{
    int number;
    bool last;
    double began, returned;
};

// Loads the plug-in again, prepared as the session's, for a check that needs one of its own.
using PluginLoader = std::function<std::unique_ptr<HostedPlugin>()>;

// One kind of editor check: the flags it reads and what it does at each step of the session, which runs
// its checks in the order of the list in EditorChecks.cpp at every step. A step does nothing unless the check
// has it, and a check none of whose flags was given does nothing. Message thread.
class EditorCheck
{
public:
    virtual ~EditorCheck() = default;

    // The flags this check reads from the editor command's line.
    virtual std::vector<EditorFlag> flags() = 0;
    // Once the whole line is read: throws a Failure for flags that do not go together.
    virtual void checkFlags() const {}
    // Before the session's plug-in is loaded.
    virtual void beforeLoading (const PluginLoader&) {}
    // With the plug-in loaded, before the first opening. False when what it checked failed.
    virtual bool beforeOpenings (Session&) { return true; }
    // Each opening, once its window shows the editor ("EDITOR <w>x<h>" printed), before its page is waited
    // for.
    virtual void shown (Opening&) {}
    // Each opening, once its page has loaded or its time has run out ("LOADED" or "NOT LOADED" printed).
    // False when what it checked failed.
    virtual bool pageWaited (Opening&, bool /*loaded*/) { return true; }
    // Each opening, right before the editor is closed.
    virtual void beforeClose (Opening&) {}
    // Each opening, right after the close has returned.
    virtual void closed (const Close&) {}
    // Whether the plug-in is removed right after the last close, without the pause between openings.
    virtual bool removesAtTheLastClose() const { return false; }
    // After the last close. The check may remove the plug-in (reset session.host).
    virtual void afterOpenings (Session&) {}
};

} // namespace testhost
