#pragma once

#include "HostedPlugin.h"

namespace testhost
{

struct EditorOptions
{
    juce::File screenshot;    // the editor once its page has painted, after the last opening; none when empty
    juce::File firstFrame;    // the editor as it first shows, before its page has loaded; none when empty
    int firstFrameHoldMs = 0; // with firstFrame: taken this long after the window is mapped, with the
                              // plug-in's message loop held meanwhile (its first paint as late as that)
    int timeoutMs = 20000;    // per opening
    int openings = 1;         // more than 1 closes the editor and opens it again, that many times in all
    bool killWebView = false; // once the last opening has loaded, kills the web view's process
    juce::File recordFolder;  // the first opening filmed into it, several frames a second; none when empty
    int stallMs = 0; // while it is filmed, the web view's process is stopped this long from the start
    int holdMs = 0;           // once the last opening has loaded, keeps the editor open this long
    bool bareDisplay = false; // the X server is left as it is: none of a window manager's atoms are made
    bool inspectWebView = false; // once the last opening has loaded, reports on the web view's process
    bool stopWebView = false;    // once the last opening has loaded, stops the web view's process (SIGSTOP)
    bool play = false;        // noise through the plug-in on an audio thread in real time while the editor is open
    bool silence = false;     // with play: silence instead of noise (a host's engine running with no sound)
    juce::String sweep;       // with play: the host parameter of this name automated ten times a second
    bool sweepEveryBlock = false; // with sweep: moved before every block, as a host's automation curve
    int cpuMs = 0;            // once the last opening has loaded, measures its processes' CPU shown, then hidden
    juce::String hide = "minimise"; // how cpuMs and reshowWith take the window off: minimise, withdraw, cover
    juce::String reshowWith;  // NAME=VALUE: once the last opening has loaded, the page shown again after that
    bool removeAtClose = false; // deletes the plug-in at once after the last close, and counts zombies
    bool dropUnseen = false;    // first makes and drops editors that are never on the screen
    bool mapLate = false;       // first shows an editor in a window the host maps a second late
    bool countChildren = false; // after the first opening, counts the plug-in's other children left unreaped
    juce::String clicks;      // once the last opening has loaded: R, E type into a knob's field, L, K click the page
    bool nativeTitleBar = false; // the window has the window manager's title bar, as a JUCE host's has
    int dragSteps = 0; // once the last opening has loaded, drags the page's resize grip out this many steps
};

// Opens the plug-in's editor in a real window, as a host does, and waits until its page has loaded (it
// asked the plug-in for its state) or the time runs out. Prints "EDITOR <width>x<height>", "LOADED" per
// opening, "FIRST FRAME <file>" (taken before the page asked for the plug-in state) or "FIRST FRAME
// LATE" (the page was quicker than the picture), the page's console errors ("CONSOLE <text>") and the
// page files it could not get ("MISSING <path>"), and each time the editor learnt that its page came on or
// went off the screen ("SEEN 1|0 at <ms> ms"). Returns 0 when every opening loaded, 1 otherwise.
//
// recordFolder: from the moment the first opening's window shows until its page has loaded and 2.5 s
// more, the editor's part of the screen is saved every 100 ms or so as frame-NNNN-<ms since shown>.png;
// prints "RECORDED <frames>". stallMs makes that opening slow, as a busy machine does: the web view's
// process is stopped (SIGSTOP) from the window's first paint for that long ("STALLED <ms>").
//
// killWebView kills (SIGKILL) every child process of the host once the last opening has loaded, as the
// OOM killer would, and keeps the editor open: prints "VIEW ENDED <reason>" once the editor has logged
// that it lost its web view (the screenshot is then taken of the editor as it shows that), and
// "PARAMETER <name> <value>" after setting a parameter from the host. Returns 1 unless both happened.
//
// inspectWebView prints "WEB VIEW VARIABLES <names>", the names in the environment of the web view's
// process (the host's child), and "WEB VIEW GROUP <n> more, <h> holding its socket": how many other
// processes are in its group (WebKit's), and how many of them hold the socket it shares with the plug-in;
// then "WEB VIEW FOLDER <option> <folder>: <entries>" for each folder it was given for WebKit's files
// (--data-dir, --cache-dir; HOME written "~"), with what is in it by then.
//
// dropUnseen: before the first opening, makes an editor and drops it a second later without putting it in
// a window, then one shown in a window inside a top-level window that is never mapped, as hosts make
// editors they never show; prints "UNSEEN without a window STARTED <n>" and "UNSEEN in an unmapped window
// STARTED <n>": how many web view programs the host had started meanwhile.
//
// mapLate: before the first opening (after dropUnseen's editors), shows an editor in a window inside a
// top-level window that is mapped only a second later; prints "LATE BEFORE MAPPING STARTED <n>" (web view
// programs started while it was off the screen) and, once mapped, "LATE AFTER MAPPING LOADED" when its
// page asked for the plug-in state in time, "LATE AFTER MAPPING NOT LOADED" otherwise (then returns 1).
//
// countChildren: once the first opening has loaded, waits until every child of the host that the plug-in
// started other than its web view's (JUCE's, such as gsettings) has exited, 10 s at most, and one second
// more, then prints "PLUGIN CHILDREN <n> seen, <m> unreaped" and "UNREAPED <pid> <command>" for each left
// a zombie. Children the host started before it loaded the plug-in do not count.
//
// stopWebView stops the web view's process (SIGSTOP) as a stuck one would be, and 2 s later closes the
// editor and at once deletes the plug-in, as a host that removes it does: prints "STOPPED <processes>",
// "STOPPED FOR <ms> ms, <n> resizes" (how long those 2 s took this thread, and how many times the window
// was resized meanwhile), "CLOSED IN <ms> ms" (the close alone on this thread, read as it returns),
// "DELETED IN <ms> ms" (the time the plug-in's deletion took), "WEB VIEW EXITED <ms> ms INTO THE REMOVAL"
// (when the stopped web view's process ended, counted from the deletion's start, 0 when before it; "WEB
// VIEW NOT EXITED" when it had not within 5 s of the close), and once no process of the web view's group
// is left (none running and none exited but not reaped by this process), or 5 s after the close, "GROUP
// LEFT <processes>". Baselines of the same host come first: "BASE DELETED IN <ms> ms", the deletion of a
// plug-in whose editor was never opened, and, for each opening before the last, "BASE CLOSED IN <ms> ms",
// the close of an editor whose web view answers.
//
// removeAtClose deletes the plug-in right after the last editor's close and unloads its module, as a host
// that removes the plug-in with its window open does. The web view's program, killed by the close, is held
// from ending until the plug-in's deletion and the unloading have returned, 2 s after they start at most (or
// until it has ended, when the system takes longer), as a loaded machine holds it: a process of this host
// traces it, and a traced process that has ended is not reaped nor seen as ended by its parent until its
// tracer lets go. 500 ms after the deletion, and once the tracer has let
// go, prints "WEB VIEW END HELD 1" when the program was held until after it ended, otherwise "WEB VIEW END
// HELD 0 <why>" (when ptrace is refused, as a plain user's is under Yama's ptrace_scope 1 or more, the reason
// starts "PTRACE REFUSED:"); "TRACER SHARES <n>", how many of this process's sockets and pipes the tracer
// held (-1 when it did not trace); and "ZOMBIES <n>": the web view's processes (its program and its
// group's) among the children of this process that have exited and that nobody has reaped, then "ZOMBIE
// <pid> <command>" for each. Every wait for the tracer is bounded.
//
// cpuMs: once the last opening has loaded and had 3 s to settle, reads from /proc the processor time of
// every process under the host over cpuMs with the window shown, then takes the window off the screen as
// `hide` says, the editor and its web view staying: "minimise" (the window manager unmaps it; without a
// window manager nothing does), "withdraw" (the top-level window unmapped as a JUCE host's setVisible
// (false) does, which a window manager takes as a withdrawal) or "cover" (another client's window over the
// whole screen); once the editor has logged that its page is off the screen (15 s at most, "STILL SEEN ..."
// when it never did) reads it again over cpuMs. Prints "CPU SHOWN <command>=<percent of one core> ..." and
// "CPU HIDDEN ...", one entry per command name.
//
// reshowWith (NAME=VALUE): once the last opening has loaded, takes the screen with that setting applied
// and without, then takes the window off the screen as `hide` says, applies the setting while it is off and
// shows it again; prints "RESHOWN SEEN <went 0|1> <back 0|1> MOVED <pixels> LEFT <pixels>": whether the
// editor heard that its page went off and came back, how many pixels the setting changes on the page shown,
// and how many of the screen shown again differ from the one with the setting.
//
// clicks: once the last opening has loaded, clicks in the page and types as a user does, through xdotool
// (under a window manager that focuses windows on click, as desktops do). Each "R" right-clicks the Decay
// knob, which opens its text field, types a value and Return, and prints "TYPED <value> GOT <the
// parameter's value as text> HOST KEYS <n>", n being the keys that reached this host's window instead;
// each "E" types a value and Escape instead ("ESCAPED <value> GOT <value> WAS <value before> HOST KEYS
// <n>"); each "L" left-clicks an empty spot of the page, each "K" the knob. After each a key is typed for
// this host: "AFTER <RETURN|ESCAPE|EMPTY SPOT|KNOB> HOST KEYS <n> GOT <value> WAS <value before>".
// Returns 1 unless every value reached the parameter, no key typed into a field the host, every key typed
// after the host, and nothing else moved the parameter.
//
// dragSteps: once the last opening has loaded, drags the page's resize grip outwards in that many steps
// of 30 x 8 pixels through xdotool, holding the web view's program and WebKit's renderer stopped at each
// step from the moment the host's window takes the new size, and looks at what the window shows before
// the page catches up: prints "STEP <i> WINDOW <width>x<height> SERVER <columns> <rows> PAINTED <columns>
// <rows>", the black or white columns at the right edge and rows at the bottom once the X server has
// resized the web view's window and the part the resize added has been exposed again under a white window
// (as a window manager's frame grown first leaves it), before the web view's program paints; then once
// that program has painted the window whole without a frame of the new size from WebKit. After letting
// go, "DRAGGED WINDOW <width>x<height> BAND <columns> <rows> PAINTED <1|0>" once the page has settled.
// Returns 1 when a step did not resize the window or was not painted within a minute.
//
// The page reports through the plug-in's debug log, so the plug-in must be loaded after
// prepareDataFolder made a scratch data folder with the log switched on. Message thread.
int runEditor (std::unique_ptr<HostedPlugin>& host, const EditorOptions& options, const juce::File& logFile);

// Points the plug-in's data folder (and the whole home folder) at a new scratch folder (the user's own stays
// untouched) with an empty debug log in it; returns the log file. Call before the plug-in is loaded.
// makeWindowManagerAtoms stands in for a window manager, whose atoms a fresh X server lacks.
juce::File prepareDataFolder (const juce::File& scratch, bool makeWindowManagerAtoms = true);

} // namespace testhost
