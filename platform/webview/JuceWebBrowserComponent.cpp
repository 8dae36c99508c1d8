// JUCE's X11 window system and its Xlib entry points, to keep requests on a dead client window harmless.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/webview/JuceWebBrowserComponent.h"

#include "platform/webview/BridgeServer.h"
#include "platform/webview/ForeignWindowErrors.h"
#include "platform/webview/ProcessGroup.h"
#include "platform/webview/SocketDrain.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tuple>
#include <utility>
#include <vector>

extern char** environ;

namespace ZK
{
namespace
{
// The web view's program, installed beside the module this code is in (the plug-in's file in its bundle,
// or a program's own file).
constexpr const char* webViewProgramName = "twv_webview";

// How often the view reads what the web view's process said, and looks whether it is still there.
constexpr int watchMs = 20;

// What the web view's process takes from the host's environment: the display, the user, the desktop
// session's own names, bus and locale, the desktop's scale, and our sanitizers' options (builds that have
// them). Nothing else comes with it; above all nothing that points a process at code to load, which hosts
// set for their own libraries and toolkit (the dynamic loader's LD_*, GStreamer's plug-in paths and
// scanner, GTK's and GIO's module paths) and which no list of such variables ever names in full. That
// includes the XDG base folders: packaged hosts point them at their own bundle, and GTK loads the modules
// that a settings.ini found there names.
constexpr const char* passedVariables[] = {"DISPLAY",
                                           "XAUTHORITY",
                                           "HOME",
                                           "USER",
                                           "LOGNAME",
                                           "PATH",
                                           "TMPDIR",
                                           "LANG",
                                           "LANGUAGE",
                                           "TZ",
                                           "DBUS_SESSION_BUS_ADDRESS",
                                           "XDG_RUNTIME_DIR",
                                           "XDG_CURRENT_DESKTOP",
                                           "XDG_SESSION_DESKTOP",
                                           "XDG_SESSION_TYPE",
                                           "XDG_SESSION_CLASS",
                                           "XDG_SESSION_ID",
                                           "XDG_SEAT",
                                           "XDG_VTNR",
                                           "XDG_MENU_PREFIX",
                                           "GDK_SCALE",
                                           "GDK_DPI_SCALE",
                                           "ASAN_OPTIONS",
                                           "UBSAN_OPTIONS",
                                           "LSAN_OPTIONS",
                                           "TSAN_OPTIONS"};
constexpr const char* passedPrefixes[] = {"LC_"};

foreignWindowErrors::Xlib xlibCalls()
{
    auto* symbols = juce::X11Symbols::getInstance();
    return {symbols->xSync, symbols->xSetErrorHandler};
}

// Keeps the filter of errors on the web view's windows in front of the host's X error handler from the
// first view on, until JUCE closes its X connection: JUCE deletes this at shutdown before the window
// system it was made after, whose deletion closes the connection. The process's one handler is set only
// as a view is made and here: a view's deletion may run on JUCE's own message thread (a host's loop runs
// the plug-in's only while an editor is attached) while the host's thread swaps the handler for its
// toolkit's error traps.
class ForeignWindowCover : public juce::DeletedAtShutdown
{
public:
    // Each view puts the filter back in front when a host has put it out since the last.
    void renew()
    {
        foreignWindowErrors::cover (xlibCalls(), juce::XWindowSystem::getInstance()->getDisplay());
    }

    ~ForeignWindowCover() override
    {
        foreignWindowErrors::uncover (xlibCalls());
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ForeignWindowCover)
};

JUCE_IMPLEMENT_SINGLETON (ForeignWindowCover)

juce::File webViewProgram()
{
    Dl_info info{};
    if (dladdr (reinterpret_cast<const void*> (&webViewProgram), &info) != 0 && info.dli_fname != nullptr)
    {
        const auto beside = juce::File::getCurrentWorkingDirectory()
                                .getChildFile (juce::String::fromUTF8 (info.dli_fname))
                                .getSiblingFile (webViewProgramName);
        if (beside.existsAsFile())
            return beside;
    }
#ifdef TWV_WEBVIEW_PROGRAM
    // Programs built with the plug-in's code run it from the build tree.
    return juce::File (TWV_WEBVIEW_PROGRAM);
#else
    return {};
#endif
}

// The kernel refuses to start a program given any one argument or variable this long or longer (its
// MAX_ARG_STRLEN, 32 pages, counting the closing zero): the page would be lost to a host's long value.
constexpr std::size_t argumentLimit = 32 * 4096;
// The cover's title picture, in base64, is passed only below this size, far under the kernel's limit; a
// larger one is left out and the cover shows the bar alone.
constexpr std::size_t titleArgumentLimit = 64 * 1024;

// A folder the environment names: absolute and no longer than a path can be. Anything else is no folder
// (the system would refuse it as a path, and a value that long would not reach the web view).
std::string folderNamedBy (const char* variable)
{
    const auto* set = std::getenv (variable);
    return set != nullptr && set[0] == '/' && std::strlen (set) < PATH_MAX ? std::string (set) : std::string();
}

// Where WebKit keeps the web view's files (its storage, its cache): in the user's data and cache folders,
// found as the web view itself would find them in the host's environment, which it no longer gets.
std::vector<std::pair<std::string, std::string>> webViewFileFolders()
{
    const auto base = [] (const char* variable, const char* underHome) -> std::string
    {
        if (auto set = folderNamedBy (variable); !set.empty())
            return set;
        const auto home = folderNamedBy ("HOME");
        return home.empty() ? home : home + underHome;
    };
    std::vector<std::pair<std::string, std::string>> folders;
    for (const auto& [option, variable, underHome] :
         {std::tuple ("--data-dir", "XDG_DATA_HOME", "/.local/share"),
          std::tuple ("--cache-dir", "XDG_CACHE_HOME", "/.cache")})
        if (const auto folder = base (variable, underHome); !folder.empty())
            folders.emplace_back (option, folder + "/" + webViewProgramName);
    return folders;
}

std::vector<std::string> webViewEnvironment()
{
    std::vector<std::string> kept;
    for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string variable (*entry);
        const std::string_view name (variable.data(), std::min (variable.find ('='), variable.size()));
        if ((std::ranges::any_of (passedVariables, [&] (std::string_view passed) { return name == passed; }) ||
             std::ranges::any_of (passedPrefixes,
                                  [&] (std::string_view prefix) { return name.starts_with (prefix); })) &&
            variable.size() < argumentLimit)
            kept.push_back (variable);
    }
    // Mesa keeps a shader cache on disk from a thread of the lowest priority, which a killed web view must
    // wait for: on a loaded machine that took seconds, and the host was left with its zombie. The page is
    // drawn in software and has nothing to cache.
    kept.emplace_back ("MESA_SHADER_CACHE_DISABLE=true");
    return kept;
}

// Why the page cannot be shown, from how the web view's process ended (a wait status) and what it said.
juce::String endReason (int status, bool windowCame, const juce::String& said)
{
    if (said.isNotEmpty())
        return said;
    if (WIFSIGNALED (status))
    {
        const auto signal = WTERMSIG (status);
        const char* name = sigabbrev_np (signal);
        return "the web view's process was killed (signal " + juce::String (signal) +
               (name != nullptr ? ", SIG" + juce::String (name) : juce::String()) + ")";
    }
    const auto code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    if (code == 127) // exec or the dynamic loader failed: a library is missing
        return "WebKitGTK could not be loaded";
    if (!windowCame)
        return "the web view's process ended as it started";
    return "the web view's process ended (exit status " + juce::String (code) + ")";
}

// JUCE looks up the atoms of a window manager's protocols without making them, and then sets properties
// named by them on every window it makes; on an X server that has never run a window manager they are
// missing, and the first window (the editor's, attached by the host) is an X error that ends the host. The
// ones missing are made on JUCE's own connection, before the host attaches the editor.
void makeMissingWindowAtoms()
{
    auto* system = juce::XWindowSystem::getInstance();
    auto* display = system->getDisplay();
    if (display == nullptr)
        return;
    // JUCE keeps its atoms in the window system itself; the reference it hands out is const.
    auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (system->getAtoms());
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    const std::pair<Atom*, const char*> looked[]{
        {&atoms.protocols, "WM_PROTOCOLS"},
        {&atoms.protocolList[Atoms::TAKE_FOCUS], "WM_TAKE_FOCUS"},
        {&atoms.protocolList[Atoms::DELETE_WINDOW], "WM_DELETE_WINDOW"},
        {&atoms.protocolList[Atoms::PING], "_NET_WM_PING"},
        {&atoms.changeState, "WM_CHANGE_STATE"},
        {&atoms.state, "WM_STATE"},
        {&atoms.windowType, "_NET_WM_WINDOW_TYPE"},
        {&atoms.windowState, "_NET_WM_STATE"},
        {&atoms.windowStateHidden, "_NET_WM_STATE_HIDDEN"},
    };
    for (const auto& [atom, name] : looked)
        if (*atom == None)
            *atom = Atoms::getCreating (display, name);
}

juce::String capitalised (const juce::String& text)
{
    return text.substring (0, 1).toUpperCase() + text.substring (1);
}

// Views that left their window and wait for the message thread to reach their deletion. JUCE deletes
// this at shutdown, before its message queue and while its X connection is still open, so a view whose
// turn never came is deleted then; the callbacks queued behind it are dropped unrun.
class RetiredViews : public juce::DeletedAtShutdown
{
public:
    ~RetiredViews() override { clearSingletonInstance(); }

    // Returns the ticket that release takes: a number, since a later view may reuse a deleted one's address.
    std::uint64_t add (std::unique_ptr<JuceWebBrowserComponent> view)
    {
        views.push_back ({++lastTicket, std::move (view)});
        return lastTicket;
    }

    static void release (std::uint64_t ticket)
    {
        auto* self = getInstanceWithoutCreating();
        if (self == nullptr)
            return;
        const auto found = std::find_if (self->views.begin(), self->views.end(),
                                         [ticket] (const auto& retired) { return retired.first == ticket; });
        if (found == self->views.end())
            return;
        // Out of the list before it goes: its teardown may take a while and must find the list whole.
        const auto doomed = std::move (found->second);
        self->views.erase (found);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RetiredViews)

private:
    std::vector<std::pair<std::uint64_t, std::unique_ptr<JuceWebBrowserComponent>>> views;
    std::uint64_t lastTicket = 0;
};

JUCE_IMPLEMENT_SINGLETON (RetiredViews)
} // namespace

JuceWebBrowserComponent::JuceWebBrowserComponent (const Options& options)
    : userAgent (options.getBrowserOptions().getUserAgent()), background (options.getBackgroundColour()),
      title (options.getOpeningTitleImage()), bridge (std::make_unique<bridge::BridgeServer> (options))
{
    setOpaque (false); // the owner's background shows until the page's window is there
    if (!bridge->start())
        bridge.reset();
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
    {
        losePage ("there is no display to show it on");
        return;
    }
    makeMissingWindowAtoms();
    ForeignWindowCover::getInstance()->renew();
    program = webViewProgram();
    if (!program.existsAsFile())
    {
        losePage ("the web view's program is missing (" + program.getFullPathName() + ")");
        return;
    }
    // Hosts make editors they drop before showing them (one add of the plug-in in Ardour made five), and
    // each web view started costs a second of the machine's time: only one that shows starts it.
    startTimer (watchMs);
}

bool JuceWebBrowserComponent::isOnScreen() const
{
    auto* peer = getPeer();
    if (!isShowing() || peer == nullptr)
        return false;
    // JUCE calls a window showing that it has mapped; the host's window it is in may not be.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    XWindowAttributes attributes{};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (
               display, reinterpret_cast<::Window> (peer->getNativeHandle()), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

void JuceWebBrowserComponent::startWebView()
{
    startedAtUs = juce::Time::getHighResolutionTicks();
    int ends[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        losePage ("the web view's process could not be started (" + juce::String (std::strerror (errno)) + ")");
        return;
    }

    std::vector<std::string> arguments{program.getFullPathName().toStdString(), "--background",
                                       background.toDisplayString (false).toStdString()};
    if (userAgent.isNotEmpty())
        arguments.insert (arguments.end(), {"--user-agent", userAgent.toStdString()});
    if (auto titleText = juce::Base64::toBase64 (title.getData(), title.getSize()).toStdString();
        !title.isEmpty() && titleText.size() < titleArgumentLimit)
        arguments.insert (arguments.end(), {"--title-image", std::move (titleText)});
    arguments.insert (arguments.end(), {"--opened-at-us", std::to_string (startedAtUs)});
    for (const auto& [option, folder] : webViewFileFolders())
        arguments.insert (arguments.end(), {option, folder});
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    auto environment = webViewEnvironment();
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back (variable.data());
    envp.push_back (nullptr);

    // The process gets its end of the socket as descriptor 3 and nothing else of the host's: standard
    // input from /dev/null, output and errors shared (a host's log), every other descriptor closed, every
    // signal at its default and none blocked. It leads a process group of its own from the start, which
    // WebKit's processes join, so that its end can take them with it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], 3);
    posix_spawn_file_actions_addclosefrom_np (&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes,
                              POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t started = 0;
    const auto failed = posix_spawn (&started, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    close (ends[1]);
    if (failed != 0)
    {
        close (ends[0]);
        losePage ("the web view's process could not be started (" + juce::String (std::strerror (failed)) + ")");
        return;
    }
    pid = started;
    socket = ends[0];
    fcntl (socket, F_SETFL, fcntl (socket, F_GETFL) | O_NONBLOCK);
    if (url.isNotEmpty())
        sendLoad();
}

JuceWebBrowserComponent::Owned JuceWebBrowserComponent::create (const Options& options)
{
    return Owned (new JuceWebBrowserComponent (options));
}

JuceWebBrowserComponent::~JuceWebBrowserComponent()
{
    stopTimer();
    bridge.reset();
    // Its client may be gone with its process: the errors that brings are the foreign window cover's.
    embedded.reset();
    endWebViewProcess();
}

void JuceWebBrowserComponent::endWebViewProcess()
{
    if (socket >= 0)
    {
        close (socket);
        socket = -1;
    }
    if (pid <= 0)
        return;
    // The end of its socket would have it end its group itself; one that is stopped or stuck in WebKit
    // never would, so the group is ended here, and reaped later: nothing here waits for it.
    processGroup::end (pid);
    processGroup::reapWhenExited (pid);
    pid = 0;
}

void JuceWebBrowserComponent::DeferredDelete::operator() (JuceWebBrowserComponent* view) const
{
    if (view == nullptr)
        return;
    std::unique_ptr<JuceWebBrowserComponent> owned (view);
    // Retired, it calls nobody: its owner is about to go, while its deletion waits behind callbacks that
    // may include more of its own watch (JUCE posts a timer's message again when the message thread has
    // not answered for a while).
    owned->stopTimer();
    owned->onPageLost = nullptr;
    owned->onOpening = nullptr;
    owned->onSeenChanged = nullptr;
    owned->bridge.reset();
    if (auto* parent = owned->getParentComponent())
        parent->removeChildComponent (owned.get());
    owned->setVisible (false);
    // Without a client the embedded window matches no further X event, so it queues no new callback
    // behind the deletion posted below.
    if (owned->embedded != nullptr)
        owned->embedded->removeClient();
    owned->endWebViewProcess();
    const auto ticket = RetiredViews::getInstance()->add (std::move (owned));
    // The queue runs in order: every callback queued before this one has run when it comes.
    if (!juce::MessageManager::callAsync ([ticket] { RetiredViews::release (ticket); }))
        RetiredViews::release (ticket); // no message loop any more: nothing queued can run either
}

juce::String JuceWebBrowserComponent::getResourceProviderRoot() const
{
    return bridge != nullptr ? bridge->getRootUrl() : juce::String();
}

void JuceWebBrowserComponent::goToURL (const juce::String& address)
{
    url = address.removeCharacters ("\r\n");
    sendLoad();
}

void JuceWebBrowserComponent::sendLoad()
{
    if (pageLostReason.isNotEmpty() || socket < 0)
        return;
    const auto line = "load " + url + "\n";
    // The process reads its commands as soon as it runs; one that is gone is noticed by the watch.
    [[maybe_unused]] const auto sent =
        send (socket, line.toRawUTF8(), line.getNumBytesAsUTF8(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void JuceWebBrowserComponent::timerCallback()
{
    if (!startedWebView)
    {
        if (!isOnScreen())
            return;
        startedWebView = true;
        startWebView();
        return;
    }
    if (ended)
    {
        int status = 0;
        // No process left to look at (the view has been retired, or it never started one).
        const auto exit = pid > 0 ? processGroup::reapIfExited (pid, status) : processGroup::Exit::lost;
        if (exit != processGroup::Exit::running)
            pid = 0;
        if (exit == processGroup::Exit::reaped)
            losePage (endReason (status, embedded != nullptr, lastError));
        else if (exit == processGroup::Exit::lost || juce::Time::getMillisecondCounter() - endedAt > 2000)
            losePage (lastError.isNotEmpty() ? lastError : juce::String ("the web view's process has ended"));
        return;
    }
    if (!drainSocket (socket, [this] (const char* data, std::size_t size) { received.append (data, size); }))
    {
        endOfWebView();
        return;
    }
    while (!received.isEmpty())
    {
        const auto* data = static_cast<const char*> (received.getData());
        const auto* newline = static_cast<const char*> (std::memchr (data, '\n', received.getSize()));
        if (newline == nullptr)
            break;
        const auto length = static_cast<size_t> (newline - data);
        const auto line = juce::String::fromUTF8 (data, static_cast<int> (length));
        received.removeSection (0, length + 1);
        obey (line);
        if (pageLostReason.isNotEmpty())
            return;
    }
}

void JuceWebBrowserComponent::obey (const juce::String& line)
{
    const auto word = line.upToFirstOccurrenceOf (" ", false, false);
    const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
    if (word == "window" && embedded == nullptr)
    {
        // Not a JUCE focus holder: the web view's program takes the X keyboard while the page has a text
        // field open and gives it back after. Holding it here, a plain click in the page (GTK asks its
        // embedder for the focus on every press) would take the keyboard from the host's shortcuts.
        embedded = std::make_unique<juce::XEmbedComponent> ((unsigned long)rest.getLargeIntValue(), false, false);
        addAndMakeVisible (*embedded);
        embedded->setBounds (getLocalBounds());
        opened ("window");
    }
    else if (word == "loaded")
    {
        setVisible (true);
        opened ("loaded");
    }
    else if (word == "shown")
        opened ("shown (" + rest + ")");
    else if (word == "seen")
    {
        if (const auto told = seenWords.heard (rest != "0"); told && onSeenChanged != nullptr)
            onSeenChanged (*told);
    }
    else if (word == "error")
        lastError = rest;
}

void JuceWebBrowserComponent::opened (const juce::String& step)
{
    if (onOpening != nullptr)
        onOpening (step, getMsSinceStart());
}

void JuceWebBrowserComponent::endOfWebView()
{
    ended = true;
    endedAt = juce::Time::getMillisecondCounter();
    close (socket);
    socket = -1;
}

void JuceWebBrowserComponent::losePage (const juce::String& reason)
{
    if (pageLostReason.isNotEmpty())
        return;
    pageLostReason = reason;
    stopTimer();
    // The process's window went with it: nothing may touch it any more, and the embedded window leaves
    // this view so that the message painted here shows.
    if (embedded != nullptr)
    {
        embedded->removeClient();
        removeChildComponent (embedded.get());
    }
    setVisible (true);
    repaint();
    if (onPageLost != nullptr)
        onPageLost (reason);
}

void JuceWebBrowserComponent::resized()
{
    if (embedded != nullptr)
        embedded->setBounds (getLocalBounds());
}

// JUCE makes its windows with no background of their own, so until the plug-in's message loop gets round
// to its first paint (on a loaded machine a second and more after the host maps the window), a window shows
// whatever the screen held there: the host's black. Given the page's background as the window's own, the X
// server fills it the moment it is mapped. JUCE's Xlib table lacks the call; the library is JUCE's, loaded.
void JuceWebBrowserComponent::parentHierarchyChanged()
{
    auto* peer = getPeer();
    auto* window = peer != nullptr ? peer->getNativeHandle() : nullptr;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (window == nullptr || window == filledWindow || display == nullptr)
        return;
    filledWindow = window;
    static juce::DynamicLibrary xlib ("libX11.so.6");
    using SetBackground = int (*) (::Display*, ::Window, unsigned long);
    using AllocColor = int (*) (::Display*, ::Colormap, XColor*);
    const auto setBackground = reinterpret_cast<SetBackground> (xlib.getFunction ("XSetWindowBackground"));
    const auto allocColor = reinterpret_cast<AllocColor> (xlib.getFunction ("XAllocColor"));
    if (setBackground == nullptr || allocColor == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto* symbols = juce::X11Symbols::getInstance();
    XWindowAttributes attributes{};
    if (symbols->xGetWindowAttributes (display, reinterpret_cast<::Window> (window), &attributes) == 0)
        return;
    // The pixel for the colour in the window's own visual.
    XColor colour{};
    colour.red = static_cast<unsigned short> (background.getRed() * 257);
    colour.green = static_cast<unsigned short> (background.getGreen() * 257);
    colour.blue = static_cast<unsigned short> (background.getBlue() * 257);
    if (allocColor (display, attributes.colormap, &colour) == 0)
        return;
    setBackground (display, reinterpret_cast<::Window> (window), colour.pixel);
    symbols->xFlush (display);
}

void JuceWebBrowserComponent::paint (juce::Graphics& g)
{
    if (pageLostReason.isEmpty())
        return;
    g.fillAll (juce::Colour (0xff202124));
    const auto area = getLocalBounds().reduced (24);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawFittedText ("The editor's page cannot be shown", area.withTrimmedBottom (area.getHeight() / 2),
                      juce::Justification::centredBottom, 1);
    g.setColour (juce::Colour (0xffbdc1c6));
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (capitalised (pageLostReason) + ". The plug-in goes on working without it.",
                      area.withTrimmedTop (area.getHeight() / 2 + 8), juce::Justification::centredTop, 3);
}

std::size_t JuceWebBrowserComponent::emitEventIfBrowserIsVisible (const juce::String& eventId,
                                                                  const juce::var& payload)
{
    return bridge != nullptr && isVisible() ? bridge->emitEvent (eventId, payload) : 0;
}

} // namespace ZK
