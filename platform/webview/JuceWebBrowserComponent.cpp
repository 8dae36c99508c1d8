// JUCE's X11 window system and its Xlib entry points, to keep requests on a dead client window harmless.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/webview/JuceWebBrowserComponent.h"

#include "platform/webview/BridgeServer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace ZK
{
namespace
{
// Set while JUCE's browser component is being constructed (it forks its WebKit child then), with the
// thread that constructs it and the pipe on which the child reports its process id.
std::atomic<bool> forkingWebKitChild{false};
pthread_t forkingThread;
int childReport[2]{-1, -1};

// How often the message thread looks whether the child is still there.
constexpr int childWatchMs = 250;

extern "C" void exitOnTerm (int)
{
    _exit (0);
}

extern "C" void armForkedChild()
{
    // Runs in every child this process forks; in the child, the one thread left is the one that forked.
    if (!forkingWebKitChild.load() || !pthread_equal (pthread_self(), forkingThread))
        return;
    std::signal (SIGTERM, exitOnTerm);
    const pid_t self = getpid();
    [[maybe_unused]] const auto written = write (childReport[1], &self, sizeof (self));
    close (childReport[0]);
    close (childReport[1]);
}

// WebKit's allocator (libpas) runs a scavenger thread in every process that has loaded it, this one
// included, which takes the allocator's lock on each pass. A fork during a pass leaves the child, whose
// WebKit starts by allocating, waiting on that lock forever (seen: a host waiting forever for the
// child's window). While the scavenger polls (a pass every few milliseconds) it is suspended for the
// fork, which ends its thread within a period; asleep (state 2, after a while without work) it takes no
// lock until it wakes, and suspending it would wait out its sleep of seconds, so it is left alone.
// Null where the library has none of these.
void (*suspendScavenger)() = nullptr;
void (*resumeScavenger)() = nullptr;
const volatile int* scavengerState = nullptr;
constexpr int scavengerPolling = 1;

bool suspendPollingScavenger()
{
    if (scavengerState == nullptr || *scavengerState != scavengerPolling)
        return false;
    suspendScavenger();
    return true;
}

// JUCE opens these by these names, and closes them again when it shuts down. Opened once more here and
// never closed, with RTLD_NODELETE, they stay mapped whatever JUCE does.
void keepWebKitLoaded()
{
    for (const char* name : {"libwebkit2gtk-4.0.so", "libgtk-3.so"})
    {
        auto* library = dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library == nullptr || suspendScavenger != nullptr)
            continue;
        // Found in JavaScriptCore, which WebKit depends on.
        auto* suspend = dlsym (library, "pas_scavenger_suspend");
        auto* resume = dlsym (library, "pas_scavenger_resume");
        auto* state = dlsym (library, "pas_scavenger_current_state");
        if (suspend != nullptr && resume != nullptr && state != nullptr)
        {
            suspendScavenger = reinterpret_cast<void (*)()> (suspend);
            resumeScavenger = reinterpret_cast<void (*)()> (resume);
            scavengerState = static_cast<const volatile int*> (state);
        }
    }
}

// Xlib reports an error on a request (such as one on a window that is gone) through one handler for the
// whole process, whose default ends the process. A plug-in's JUCE installs none, so a host's default
// handler applies; this one stands in while it lives and drops every error. Message thread.
class XErrorsIgnored
{
public:
    XErrorsIgnored()
    {
        if (display == nullptr)
            return;
        juce::X11Symbols::getInstance()->xSync (display, False);
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (ignore);
    }

    ~XErrorsIgnored()
    {
        if (display == nullptr)
            return;
        juce::X11Symbols::getInstance()->xSync (display, False); // errors come in with the replies
        juce::X11Symbols::getInstance()->xSetErrorHandler (previous);
    }

    XErrorsIgnored (const XErrorsIgnored&) = delete;
    XErrorsIgnored& operator= (const XErrorsIgnored&) = delete;

private:
    static int ignore (::Display*, XErrorEvent*) { return 0; }

    ::Display* const display = juce::XWindowSystem::getInstance()->getDisplay();
    XErrorHandler previous = nullptr;
};

// Xlib reports every error through the one handler of the process, the host's (whose default ends the
// process). While a view lives, one of ours stands in front of it: an error saying that a window or
// drawable of another client does not exist, on the plug-in's connection, is dropped. The web view's
// process owns the window embedded here, and when that process dies its window goes with it at any
// moment; JUCE's embedded window still works on it in callbacks queued before (finding its size, moving
// it, sending it focus), and would end the host. Every other error, on any connection, goes to the
// handler that was in place, unchanged. Installed and removed on the message thread; called on any thread
// holding the display's lock, so it makes no request.
namespace foreignWindowErrors
{
std::atomic<int> liveViews{0};
::Display* ownDisplay = nullptr;
XID ownBase = 0, ownMask = 0; // the ids this connection makes: ownBase | (n & ownMask); mask 0 when unknown
XErrorHandler previous = nullptr;
bool installed = false;

int handle (::Display* display, XErrorEvent* error)
{
    if (liveViews.load() > 0 && display == ownDisplay && ownMask != 0 &&
        (error->error_code == BadWindow || error->error_code == BadDrawable) &&
        (error->resourceid & ~ownMask) != ownBase)
        return 0;
    return previous (display, error);
}

// Where the server lets this connection make ids, from the connection's setup (through XCB, which Xlib
// runs on); the mask stays 0 where that cannot be found, and then nothing is dropped.
void findOwnIds (::Display* display)
{
    static auto* const xlibXcb = dlopen ("libX11-xcb.so.1", RTLD_NOW | RTLD_LOCAL);
    static auto* const xcb = dlopen ("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xlibXcb == nullptr || xcb == nullptr)
        return;
    auto* connectionOf =
        reinterpret_cast<xcb_connection_t* (*)(::Display*)> (dlsym (xlibXcb, "XGetXCBConnection"));
    auto* setupOf =
        reinterpret_cast<const xcb_setup_t* (*)(xcb_connection_t*)> (dlsym (xcb, "xcb_get_setup"));
    if (connectionOf == nullptr || setupOf == nullptr)
        return;
    auto* connection = connectionOf (display);
    const auto* setup = connection != nullptr ? setupOf (connection) : nullptr;
    if (setup == nullptr || setup->resource_id_mask == 0)
        return;
    ownBase = setup->resource_id_base;
    ownMask = setup->resource_id_mask;
}

void viewStarts()
{
    if (liveViews.load() > 0)
    {
        ++liveViews;
        return;
    }
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display != ownDisplay)
    {
        ownBase = ownMask = 0;
        findOwnIds (display);
        ownDisplay = display;
    }
    if (!installed)
    {
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (handle);
        installed = true;
    }
    ++liveViews;
}

void viewEnds()
{
    if (--liveViews > 0 || !installed)
        return;
    auto* symbols = juce::X11Symbols::getInstance();
    symbols->xSync (ownDisplay, False); // the errors of the view's last requests come in with the replies
    const auto current = symbols->xSetErrorHandler (previous);
    if (current == handle)
        installed = false;
    else
        // Someone else's handler went in after ours and may pass errors on to ours: it stays, and ours
        // passes everything on from now on.
        symbols->xSetErrorHandler (current);
}
} // namespace foreignWindowErrors

std::vector<int> openDescriptors()
{
    std::vector<int> found;
    if (auto* folder = opendir ("/proc/self/fd"))
    {
        while (const auto* entry = readdir (folder))
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                found.push_back (std::atoi (entry->d_name));
        const auto own = dirfd (folder);
        closedir (folder);
        found.erase (std::remove (found.begin(), found.end(), own), found.end());
    }
    std::sort (found.begin(), found.end());
    return found;
}

// The descriptor on which JUCE reads from its child, among those opened since `before`: the read end of
// a pipe (non-blocking, as JUCE's reader sets it) whose write end this process does not hold, since JUCE
// closed it when the child was forked. JUCE's own control pipe has both ends here. -1 unless exactly
// one fits (a descriptor another thread opened meanwhile may make the search fail, never mislead it).
int childInputAmong (const std::vector<int>& before)
{
    const auto now = openDescriptors();
    std::vector<std::pair<int, ino_t>> pipes;
    for (const auto fd : now)
    {
        struct stat info;
        if (fstat (fd, &info) == 0 && S_ISFIFO (info.st_mode))
            pipes.emplace_back (fd, info.st_ino);
    }
    int found = -1;
    for (const auto& [fd, inode] : pipes)
    {
        if (std::binary_search (before.begin(), before.end(), fd))
            continue;
        const auto flags = fcntl (fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY || (flags & O_NONBLOCK) == 0)
            continue;
        const auto ends =
            std::count_if (pipes.begin(), pipes.end(),
                           [inode = inode] (const auto& other) { return other.second == inode; });
        if (ends != 1)
            continue;
        if (found >= 0)
            return -1;
        found = fd;
    }
    return found;
}

juce::XEmbedComponent* embeddedWindow (juce::Component& view)
{
    for (auto* child : view.getChildren())
        if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
            return embedded;
    return nullptr;
}

// Why the page cannot be shown, when the child that was to show it never gave its window.
juce::String reasonNothingShows (pid_t child)
{
    if (juce::XWindowSystem::getInstance()->getDisplay() == nullptr)
        return "there is no display to show it on";
    if (child == 0)
        return "WebKitGTK could not be loaded";
    return "the web view's process ended as it started";
}

// Why the page cannot be shown, once the child has ended; empty while it runs. Leaves the child to be
// reaped by JUCE, which waits for it when the view goes.
juce::String childEnd (pid_t child)
{
    siginfo_t info;
    std::memset (&info, 0, sizeof (info));
    if (waitid (P_PID, static_cast<id_t> (child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == EINTR ? juce::String() : juce::String ("the web view's process has ended");
    if (info.si_pid != child)
        return {};
    if (info.si_code == CLD_EXITED)
        return "the web view's process ended (exit status " + juce::String (info.si_status) + ")";
    const char* name = sigabbrev_np (info.si_status);
    return "the web view's process was killed (signal " + juce::String (info.si_status) +
           (name != nullptr ? ", SIG" + juce::String (name) : juce::String()) + ")";
}

// Keeps SIGPIPE blocked on the message thread until the queue reaches what is queued now, across a
// write JUCE makes after a callback of ours returns; overlapping holds share one block.
void holdSigpipeBlockedForThisMessage()
{
    static std::weak_ptr<SigpipeBlock> current; // message thread only
    auto held = current.lock();
    if (held == nullptr)
    {
        held = std::make_shared<SigpipeBlock>();
        current = held;
    }
    // Without a message loop the block ends at once: JUCE writes nothing then either.
    juce::MessageManager::callAsync ([held] {});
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

detail::WebKitChild::WebKitChild()
{
    static std::once_flag once;
    std::call_once (once,
                    []
                    {
                        keepWebKitLoaded();
                        pthread_atfork (nullptr, nullptr, armForkedChild);
                    });
    if (pipe2 (childReport, O_CLOEXEC | O_NONBLOCK) != 0)
        childReport[0] = childReport[1] = -1;
    descriptorsBefore = openDescriptors();
    forkingThread = pthread_self();
    scavengerSuspended = suspendPollingScavenger();
    forkingWebKitChild.store (true);
}

detail::WebKitChild::~WebKitChild()
{
    closing.reset();
    if (watchesForeignWindowErrors)
        foreignWindowErrors::viewEnds();
    if (quietWriteEnd >= 0)
        close (quietWriteEnd); // JUCE's reader thread has ended by now
}

JuceWebBrowserComponent::JuceWebBrowserComponent (const Options& options)
    : juce::WebBrowserComponent (options.getBrowserOptions()),
      bridge (std::make_unique<bridge::BridgeServer> (options))
{
    forkingWebKitChild.store (false);
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
    {
        foreignWindowErrors::viewStarts();
        watchesForeignWindowErrors = true;
    }
    if (scavengerSuspended)
        resumeScavenger();
    // JUCE has read the child's window (or the end of its pipe) by now, so the child has reported.
    if (childReport[0] >= 0)
    {
        pid_t reported = 0;
        if (read (childReport[0], &reported, sizeof (reported)) == (ssize_t)sizeof (reported))
            pid = reported;
        close (childReport[0]);
        close (childReport[1]);
        childReport[0] = childReport[1] = -1;
    }
    if (!bridge->start())
        bridge.reset();
    if (embeddedWindow (*this) == nullptr)
    {
        losePage (reasonNothingShows (pid));
    }
    else if (pid != 0)
    {
        childInput = childInputAmong (descriptorsBefore);
        startTimer (childWatchMs);
    }
    descriptorsBefore = {};
}

JuceWebBrowserComponent::Owned JuceWebBrowserComponent::create (const Options& options)
{
    return Owned (new JuceWebBrowserComponent (options));
}

JuceWebBrowserComponent::~JuceWebBrowserComponent()
{
    stopTimer();
    // A child that ended since the last look would leave JUCE's teardown waiting forever.
    if (pageLostReason.isEmpty() && pid != 0 && childEnd (pid).isNotEmpty())
        quietChildInput();
    bridge.reset();
    // Ended by the base class WebKitChild, after JUCE's browser has told the child to quit.
    closing.emplace();
}

void JuceWebBrowserComponent::DeferredDelete::operator() (JuceWebBrowserComponent* view) const
{
    if (view == nullptr)
        return;
    std::unique_ptr<JuceWebBrowserComponent> owned (view);
    owned->bridge.reset();
    if (auto* parent = owned->getParentComponent())
        parent->removeChildComponent (owned.get());
    owned->setVisible (false);
#if JUCE_LINUX || JUCE_BSD
    // Without a client the embedded window matches no further X event, so it queues no new callback
    // behind the deletion posted below.
    for (auto* child : owned->getChildren())
        if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
        {
            const XErrorsIgnored clientMayBeGone;
            embedded->removeClient();
        }
#endif
    const auto ticket = RetiredViews::getInstance()->add (std::move (owned));
    // The queue runs in order: every callback queued before this one has run when it comes.
    if (!juce::MessageManager::callAsync ([ticket] { RetiredViews::release (ticket); }))
        RetiredViews::release (ticket); // no message loop any more: nothing queued can run either
}

juce::String JuceWebBrowserComponent::getResourceProviderRoot() const
{
    return bridge != nullptr ? bridge->getRootUrl() : juce::String();
}

void JuceWebBrowserComponent::goToURL (const juce::String& url)
{
    if (pageLostReason.isNotEmpty())
        return;
    const SigpipeBlock childMayBeGone;
    juce::WebBrowserComponent::goToURL (url);
}

bool JuceWebBrowserComponent::pageAboutToLoad (const juce::String& url)
{
    holdSigpipeBlockedForThisMessage();
    return juce::WebBrowserComponent::pageAboutToLoad (url);
}

bool JuceWebBrowserComponent::pageLoadHadNetworkError (const juce::String& errorInfo)
{
    holdSigpipeBlockedForThisMessage();
    return juce::WebBrowserComponent::pageLoadHadNetworkError (errorInfo);
}

void JuceWebBrowserComponent::timerCallback()
{
    if (const auto reason = childEnd (pid); reason.isNotEmpty())
        losePage (reason);
}

void JuceWebBrowserComponent::losePage (const juce::String& reason)
{
    if (pageLostReason.isNotEmpty())
        return;
    pageLostReason = reason;
    stopTimer();
    quietChildInput();
#if JUCE_LINUX || JUCE_BSD
    // The child's window went with it: nothing may touch it any more, and the embedded window leaves
    // this view so that the message painted here shows.
    if (auto* embedded = embeddedWindow (*this))
    {
        {
            const XErrorsIgnored clientIsGone;
            embedded->removeClient();
        }
        removeChildComponent (embedded);
    }
#endif
    setVisible (true);
    repaint();
    if (onPageLost != nullptr)
        onPageLost (reason);
}

void JuceWebBrowserComponent::quietChildInput()
{
    if (childInput < 0 || quietWriteEnd >= 0)
        return;
    int quiet[2];
    if (pipe2 (quiet, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The descriptor's number stays JUCE's; the reader now finds nothing to read instead of the end.
    if (dup2 (quiet[0], childInput) >= 0)
        quietWriteEnd = quiet[1];
    else
        close (quiet[1]);
    close (quiet[0]);
}

void JuceWebBrowserComponent::paint (juce::Graphics& g)
{
    if (pageLostReason.isEmpty())
    {
        juce::WebBrowserComponent::paint (g);
        return;
    }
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

void JuceWebBrowserComponent::emitEventIfBrowserIsVisible (const juce::String& eventId,
                                                           const juce::var& payload)
{
    if (bridge != nullptr && isVisible())
        bridge->emitEvent (eventId, payload);
}

void JuceWebBrowserComponent::pageFinishedLoading (const juce::String&)
{
    setVisible (true);
}

} // namespace ZK
