// JUCE's X calls, for a sync with the server on its own connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorSession.h"

#include "tools/support/ChildProcesses.h"
#include "tools/support/RootWindowCapture.h"
#include "DesktopAtoms.h"
#include "HostX.h"

// The descriptors of JUCE's message loop and their handlers, one at a time.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <poll.h>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/ptrace.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace testhost
{
namespace
{
// The plug-in's debug log rows: category cell, then message cell.
struct LogRow
{
    juce::String category, message;
};

juce::String unescape (juce::String text)
{
    return text.replace ("&lt;", "<")
        .replace ("&gt;", ">")
        .replace ("&quot;", "\"")
        .replace ("&#39;", "'")
        .replace ("&amp;", "&");
}

std::vector<LogRow> readRows (const juce::File& log)
{
    std::vector<LogRow> rows;
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto afterTitle = line.fromFirstOccurrenceOf ("title='", false, false);
        if (afterTitle.isEmpty())
            continue;
        const auto category = afterTitle.upToFirstOccurrenceOf ("'", false, false);
        const auto messageCell = afterTitle.fromFirstOccurrenceOf ("</div><div style='", false, false)
                                     .fromFirstOccurrenceOf ("'>", false, false);
        rows.push_back (
            {unescape (category), unescape (messageCell.upToLastOccurrenceOf ("</div>", false, false)
                                                .upToLastOccurrenceOf ("</div>", false, false))});
    }
    return rows;
}

class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow (juce::AudioProcessorEditor& editor, bool nativeTitleBar)
        : juce::DocumentWindow ("Tarnwell Reverb", juce::Colours::black,
                                nativeTitleBar ? juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton
                                               : 0)
    {
        // With a title bar, as a JUCE host's plug-in window is: the window manager frames it and may
        // resize it, and the window is as resizable as the editor says.
        setUsingNativeTitleBar (nativeTitleBar);
        if (!nativeTitleBar)
            setTitleBarHeight (0);
        setContentNonOwned (&editor, true);
        if (nativeTitleBar)
            setResizable (editor.isResizable(), false);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }

    // Keys that reached this host's window (none of its parts takes them) rather than the plug-in's.
    bool keyPressed (const juce::KeyPress& key) override
    {
        ++keysReached;
        return juce::DocumentWindow::keyPressed (key);
    }

    int keysReached = 0;

    // How many times the window has been laid out at a new size or place (the window manager's moves
    // and resizes, and its own).
    int resizes() const noexcept { return resizeCount; }

    void resized() override
    {
        ++resizeCount;
        if (onResized != nullptr)
            onResized();
        juce::DocumentWindow::resized();
    }

    // Called first each time the window is laid out at a new size or place.
    std::function<void()> onResized;

private:
    int resizeCount = 0;
};

struct Screen
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator== (const Screen&) const = default;

    // An unpainted web view is the window's black with at most a speck; a half-painted page is a few flat
    // colours; the whole page is textured, with hundreds.
    bool looksPainted() const
    {
        std::unordered_map<std::uint32_t, size_t> counts;
        size_t most = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            most = std::max (
                most, ++counts[(std::uint32_t)rgb[i] << 16 | (std::uint32_t)rgb[i + 1] << 8 | rgb[i + 2]]);
        return most * 2 <= rgb.size() / 3 && counts.size() > 100;
    }
};

// The part of the screen the given area (in physical pixels) covers.
Screen captureScreen (juce::Rectangle<int> area)
{
    Screen whole;
    if (!captureRootWindow (whole.width, whole.height, whole.rgb))
        throw Failure ("no display to take a screenshot of");
    area = area.getIntersection ({whole.width, whole.height});
    Screen part{area.getWidth(), area.getHeight(), {}};
    part.rgb.reserve ((size_t)area.getWidth() * (size_t)area.getHeight() * 3);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        const auto row = whole.rgb.begin() + ((std::ptrdiff_t)y * whole.width + area.getX()) * 3;
        part.rgb.insert (part.rgb.end(), row, row + (std::ptrdiff_t)area.getWidth() * 3);
    }
    return part;
}

// WebKit paints the page some time after it has applied the state, in a process of its own, and nothing
// tells the host when it is done; on a loaded machine it can pause half-way for a while. Waits until the
// screen looks painted and stays the same over three looks half a second apart, or the time runs out (then the
// screen is taken as it is, for the caller to judge, and the host says so). Takes the editor's part of
// the screen only.
Screen waitForStillScreen (const juce::Component& editor, int timeoutMs)
{
    const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.getScreenBounds());
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    auto last = captureScreen (area);
    int sameLooks = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        HostedPlugin::pumpMessages (500);
        auto now = captureScreen (area);
        sameLooks = now == last && now.looksPainted() ? sameLooks + 1 : 0;
        last = std::move (now);
        if (sameLooks == 2)
            return last;
    }
    std::cout << "NOT STILL the screen did not settle on a painted page within " << timeoutMs / 1000 << " s"
              << std::endl;
    return last;
}

void saveScreenshot (const Screen& screen, const juce::File& file, const char* label = "SCREENSHOT")
{
    juce::Image image (juce::Image::RGB, screen.width, screen.height, false);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
        {
            const auto* p = &screen.rgb[((size_t)y * (size_t)screen.width + (size_t)x) * 3];
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        throw Failure ("cannot write the screenshot: " + file.getFullPathName().toStdString());
    std::cout << label << " " << file.getFullPathName() << std::endl;
}

// The reason the newest editor logged for losing its web view, once it has; empty before.
juce::String webViewEndReason (const juce::File& log)
{
    juce::String reason;
    for (const auto& row : readRows (log))
        if (row.message == "Initialised interface")
            reason = {};
        else if (row.message.startsWith ("Web view ended: "))
            reason = row.message.fromFirstOccurrenceOf (": ", false, false);
    return reason;
}

// Kills the web view's process under the open editor and checks that the editor says so while the host
// goes on: its parameters still take values. True when both held.
bool killWebView (HostedPlugin& host, const juce::Component& editor, const juce::File& log, int timeoutMs,
                  const juce::File& screenshot)
{
    const auto children = childProcesses();
    for (const auto child : children)
        kill (child, SIGKILL);
    std::cout << "KILLED " << children.size() << std::endl;

    juce::String reason;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (reason.isEmpty() && juce::Time::getMillisecondCounter() < end)
    {
        HostedPlugin::pumpMessages (100);
        reason = webViewEndReason (log);
    }
    if (reason.isEmpty())
    {
        std::cout << "VIEW NOT ENDED" << std::endl;
        return false;
    }
    std::cout << "VIEW ENDED " << reason << std::endl;

    // The message is painted by the editor itself; give the window a moment to show it.
    HostedPlugin::pumpMessages (1000);
    if (screenshot != juce::File())
        saveScreenshot (captureScreen (juce::Desktop::getInstance().getDisplays().logicalToPhysical (
                            editor.getScreenBounds())),
                        screenshot);

    auto* parameter = host.instance().getParameters()[0];
    if (parameter == nullptr)
        return false;
    const float wanted = parameter->getValue() < 0.5f ? 0.75f : 0.25f;
    parameter->setValueNotifyingHost (wanted);
    HostedPlugin::pumpMessages (200);
    std::cout << "PARAMETER " << parameter->getName (1024) << " " << parameter->getCurrentValueAsText()
              << std::endl;
    return std::abs (parameter->getValue() - wanted) < 1.0e-4f;
}

std::string readWhole (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// The open editor's web view: the newest of this process's children that runs the web view's program.
// Editors made and dropped before (a host's hasEditor() check makes one) may have left theirs, killed but
// not yet gone or reaped, on a loaded machine.
pid_t openWebView()
{
    const auto found = newestRunningChild ("twv_webview");
    if (found == 0)
        std::cout << "WEB VIEW NOT FOUND among " << childProcesses().size() << " children" << std::endl;
    return found;
}

// Reports what the open editor's web view process was given and what its group holds: the names in its
// environment, the other processes of its group and which of them hold the socket it shares with the
// plug-in (its descriptor 3). True when there was such a process with such a socket.
bool inspectWebView()
{
    const auto program = openWebView();
    if (program == 0)
        return false;
    const auto folder = std::filesystem::path ("/proc") / std::to_string (program);

    juce::StringArray names;
    std::istringstream environment (readWhole (folder / "environ"));
    for (std::string variable; std::getline (environment, variable, '\0');)
        names.add (variable.substr (0, variable.find ('=')));
    names.sort (false);
    std::cout << "WEB VIEW VARIABLES " << names.joinIntoString (" ") << std::endl;

    std::error_code error;
    const auto socket = std::filesystem::read_symlink (folder / "fd" / "3", error);
    int others = 0, holding = 0;
    for (const auto& member : groupProcesses (program))
    {
        if (member.pid == program || member.state == 'Z')
            continue;
        ++others;
        const auto descriptors = std::filesystem::path ("/proc") / std::to_string (member.pid) / "fd";
        for (const auto& descriptor : std::filesystem::directory_iterator (descriptors, error))
            if (std::filesystem::read_symlink (descriptor.path(), error) == socket)
            {
                ++holding;
                break;
            }
    }
    std::cout << "WEB VIEW GROUP " << others << " more, " << holding << " holding its socket" << std::endl;

    // The folders it was given for WebKit's files, and what WebKit keeps there.
    std::vector<std::string> arguments;
    std::istringstream commandLine (readWhole (folder / "cmdline"));
    for (std::string argument; std::getline (commandLine, argument, '\0');)
        arguments.push_back (argument);
    const std::string home = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--data-dir" || arguments[i] == "--cache-dir")
        {
            const std::filesystem::path given = arguments[i + 1];
            juce::StringArray entries;
            for (const auto& entry : std::filesystem::directory_iterator (given, error))
                entries.add (entry.path().filename().string());
            entries.sort (false);
            const auto shown = !home.empty() && given.string().starts_with (home + "/")
                                   ? "~" + given.string().substr (home.size())
                                   : given.string();
            std::cout << "WEB VIEW FOLDER " << arguments[i] << " " << shown << ": "
                      << entries.joinIntoString (" ") << std::endl;
        }
    return socket.string().starts_with ("socket:");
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

// The children this process started itself before it loaded the plug-in: its own JUCE asks gsettings for
// the desktop's theme as its display starts.
std::set<pid_t> hostsOwnChildren;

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
            if (process.parent == getpid() && !hostsOwnChildren.contains (process.pid))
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

// Holds back the end of a killed web view, as a loaded machine's slow one was: a process of its own traces
// the web view's program, and a traced process that has ended is neither reaped nor seen as ended by its
// parent until its tracer lets go of it. The tracer lets go at the time holdAtMost() gives it or when
// letGo() is called, whichever comes first, or as soon as the program has ended when that is later (at once
// if it is given no time), so the end comes no later than the system's own would.
//
// Every wait of either side is bounded, so a plug-in that hangs fails its test instead of hanging it: the
// tracer gives up on a program that has not ended within endBoundMs, and the host kills a tracer that has
// not let go within tracerBoundMs. The two talk over a socket pair written with MSG_NOSIGNAL: a tracer that
// has gone (refused by ptrace, or given up) must not end the host with SIGPIPE.
class HeldEnd
{
public:
    explicit HeldEnd (pid_t program)
    {
        if (program == 0)
        {
            failure = "no web view's program to hold";
            return;
        }
        int channel[2];
        if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        {
            failure = "no socket pair for the tracer: " + std::string (std::strerror (errno));
            return;
        }
        tracer = fork();
        if (tracer == 0)
        {
            keepOnly (channel[1]);
            const bool seized = ptrace (PTRACE_SEIZE, program, nullptr, nullptr) == 0;
            const int answer = seized ? 0 : errno;
            [[maybe_unused]] const auto sent = send (tracerLink, &answer, sizeof answer, MSG_NOSIGNAL);
            _exit (seized ? holdUntilEnded (program) : exitRefused);
        }
        close (channel[1]);
        link = channel[0];
        if (tracer < 0)
        {
            failure = "no tracer: fork failed: " + std::string (std::strerror (errno));
            tracer = 0;
            return;
        }
        int answer = -1;
        if (!receiveWithin (link, &answer, sizeof answer, answerBoundMs))
            failure = "the tracer did not say within " + std::to_string (answerBoundMs) + " ms whether it traces";
        else if (answer != 0)
            failure = "PTRACE REFUSED: this host may not trace the web view's program (" +
                      std::string (std::strerror (answer)) + "; " + ptraceScope() + ")";
        else
            shared = sharedDescriptors (tracer);
    }

    // Sets the latest time the tracer lets go: `ms` from now.
    void holdAtMost (int ms)
    {
        timespec now{};
        clock_gettime (CLOCK_MONOTONIC, &now);
        const long long until = (now.tv_sec + ms / 1000) * 1000000000LL + now.tv_nsec + (ms % 1000) * 1000000LL;
        held = failure.empty() && link >= 0 && send (link, &until, sizeof until, MSG_NOSIGNAL) == sizeof until;
    }

    // Lets go now, if the time set has not come yet.
    void letGo() { closeLink(); }

    // Waits for the tracer to let go (tracerBoundMs at most, then kills it). Empty when it held the program
    // from before its end until the time set; otherwise why not, in a few words.
    std::string ended()
    {
        closeLink();
        const auto status = reapTracer();
        if (!failure.empty())
            return failure;
        if (lostTracer)
            return "the tracer was reaped by someone else";
        if (!status.has_value())
            return "the tracer had not let go after " + std::to_string (tracerBoundMs) + " ms, and was killed";
        if (!held)
            return "the tracer was given no time to hold until";
        if (!WIFEXITED (*status))
            return "the tracer ended by signal " + std::to_string (WTERMSIG (*status));
        switch (WEXITSTATUS (*status))
        {
            case 0: return {};
            case exitNotEnded: return "the web view's program had not ended " + std::to_string (endBoundMs) + " ms after it was traced";
            case exitNoTime: return "the tracer was told no time to hold until";
            default: return "the tracer failed (" + std::to_string (WEXITSTATUS (*status)) + ")";
        }
    }

    // How many descriptors (sockets and pipes) the tracer shared with this process once it traced, -1 when
    // it did not: one end of the web view's socket among them would keep it open for the web view through
    // the hold.
    int sharedWithHost() const noexcept { return shared; }

    ~HeldEnd()
    {
        closeLink();
        reapTracer();
    }

    HeldEnd (const HeldEnd&) = delete;
    HeldEnd& operator= (const HeldEnd&) = delete;

private:
    static constexpr int answerBoundMs = 10000, endBoundMs = 10000, tracerBoundMs = 15000;
    static constexpr int tracerLink = 3; // the tracer's end of the socket pair, in the tracer
    static constexpr int exitRefused = 1, exitNotEnded = 2, exitNoTime = 3, exitFailed = 4;

    void closeLink()
    {
        if (link >= 0)
            close (link);
        link = -1;
    }

    // Reaps the tracer, killing it once its time is up. Its status; none when it had to be killed.
    std::optional<int> reapTracer()
    {
        if (tracer <= 0)
            return std::nullopt;
        const auto pid = std::exchange (tracer, 0);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tracerBoundMs);
        while (std::chrono::steady_clock::now() < end)
        {
            const auto reaped = waitpid (pid, &status, WNOHANG);
            if (reaped == pid)
                return status;
            if (reaped < 0)
            {
                lostTracer = true;
                return std::nullopt;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        kill (pid, SIGKILL);
        for (int look = 0; look < 1000 && waitpid (pid, &status, WNOHANG) == 0; ++look)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return std::nullopt;
    }

    // Receives exactly `size` bytes within `ms`; false on a timeout, an error or the other end gone.
    static bool receiveWithin (int from, void* into, size_t size, int ms)
    {
        pollfd readable{from, POLLIN, 0};
        if (poll (&readable, 1, ms) != 1)
            return false;
        return recv (from, into, size, MSG_WAITALL) == static_cast<ssize_t> (size);
    }

    // What Yama (when the kernel has it) lets a plain user trace, for the refusal's reason.
    static std::string ptraceScope()
    {
        std::ifstream file ("/proc/sys/kernel/yama/ptrace_scope");
        int scope = -1;
        if (!(file >> scope))
            return "the kernel has no Yama; is something else refusing ptrace?";
        return "kernel.yama.ptrace_scope is " + std::to_string (scope) +
               (scope >= 1 ? ": a plain user may trace only its own descendants there" : "");
    }

    // The sockets and pipes open in `process` that this process has open too.
    static int sharedDescriptors (pid_t process)
    {
        std::set<std::string> ours;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
            ours.insert (std::filesystem::read_symlink (entry.path(), error).string());
        int count = 0;
        const auto folder = std::filesystem::path ("/proc") / std::to_string (process) / "fd";
        for (const auto& entry : std::filesystem::directory_iterator (folder, error))
        {
            const auto target = std::filesystem::read_symlink (entry.path(), error).string();
            count += (target.starts_with ("socket:") || target.starts_with ("pipe:")) && ours.contains (target) ? 1 : 0;
        }
        return count;
    }

    // In the forked tracer, before anything else: holds nothing of the host's but its end of the socket
    // pair (as tracerLink), and its standard streams on /dev/null, so that the web view sees its socket
    // close and whoever reads the host's output sees its end when the host ends. Async-signal-safe calls
    // only, as after any fork of a process with threads.
    static void keepOnly (int link)
    {
        if (dup2 (link, tracerLink) != tracerLink)
            _exit (exitFailed);
        close_range (tracerLink + 1, ~0U, 0);
        const int nothing = open ("/dev/null", O_RDWR);
        for (int stream = 0; stream < 3; ++stream)
            if (nothing != stream)
                dup2 (nothing, stream);
        if (nothing > 2)
            close (nothing);
    }

    // Now on the monotonic clock, in nanoseconds.
    static long long nowNs()
    {
        timespec now{};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    // In the forked tracer: lets each stop of the program pass (its signals delivered) without taking its
    // end, endBoundMs at most, then waits for the time to let go and until then, or until the host lets go
    // first (its end of the socket pair closes). 0 once it has.
    static int holdUntilEnded (pid_t program)
    {
        const auto giveUp = nowNs() + endBoundMs * 1000000LL;
        for (;;)
        {
            siginfo_t info{};
            if (waitid (P_PID, static_cast<id_t> (program), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT | __WALL) != 0)
                return exitFailed;
            if (info.si_pid == 0) // nothing to report yet
            {
                if (nowNs() > giveUp)
                    return exitNotEnded;
                const timespec pause{0, 1000000};
                nanosleep (&pause, nullptr);
                continue;
            }
            if (info.si_code != CLD_TRAPPED && info.si_code != CLD_STOPPED)
                break;
            // Takes the stop only, never the end.
            if (waitid (P_PID, static_cast<id_t> (program), &info, WSTOPPED | WNOHANG | __WALL) != 0)
                return exitFailed;
            // A signal's stop carries the signal; an event's carries it with the event above the low byte.
            const int signal = info.si_status > 0xff ? 0 : info.si_status;
            ptrace (PTRACE_CONT, program, nullptr, reinterpret_cast<void*> (static_cast<intptr_t> (signal)));
        }
        long long until = 0;
        if (!receiveWithin (tracerLink, &until, sizeof until, endBoundMs))
            return exitNoTime;
        for (;;)
        {
            const auto leftNs = until - nowNs();
            if (leftNs <= 0)
                return 0;
            pollfd host{tracerLink, POLLIN, 0};
            const auto ready = poll (&host, 1, static_cast<int> ((leftNs + 999999) / 1000000));
            if (ready > 0)
                return 0; // the host let go (closed its end)
            if (ready < 0 && errno != EINTR)
                return exitFailed;
        }
    }

    pid_t tracer = 0;
    int link = -1;
    int shared = -1; // not looked at: the tracer did not trace
    bool held = false;
    bool lostTracer = false;
    std::string failure;
};

// "ZOMBIES <n>", then one line per zombie ("ZOMBIE <pid> <command>").
void printZombies (const std::vector<ProcessEntry>& zombies)
{
    std::cout << "ZOMBIES " << zombies.size() << std::endl;
    for (const auto& zombie : zombies)
        std::cout << "ZOMBIE " << zombie.pid << " " << zombie.command << std::endl;
}

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

// Noise (or silence) through the plug-in on a thread of its own, one block each time a block's worth of time
// has passed, as a host's audio thread plays (the plug-in sees real-time block timing; with noise its meters
// move).
class RealTimePlayer
{
public:
    // `sweep`, when it names a parameter, is set to each of its values in turn, one every tenth of a second,
    // before the block that starts then, as a host's automation lane does. `everyBlock`: it moves before
    // every block instead, as a host plays an automation curve, zigzagging between the first two values
    // (a second from one to the other).
    RealTimePlayer (juce::AudioProcessor& p, bool noisy, std::vector<HostedPlugin::Setting> sweep = {},
                    bool everyBlock = false)
        : processor (p), withNoise (noisy), sweep (std::move (sweep)), everyBlock (everyBlock)
    {
        thread = std::thread ([this] { play(); });
    }

    ~RealTimePlayer()
    {
        stop.store (true);
        thread.join();
    }

private:
    void play()
    {
        const int block = std::max (1, processor.getBlockSize());
        const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
        juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumOutputChannels()), block);
        juce::MidiBuffer midi;
        std::minstd_rand random (57);
        std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
        const auto period = std::chrono::duration<double> (block / rate);
        auto due = std::chrono::steady_clock::now();
        double played = 0.0, nextStep = 0.0;
        size_t step = 0;
        while (!stop.load())
        {
            if (everyBlock && sweep.size() >= 2)
            {
                // A host's curve reaches the plug-in as a plain value change before the block: no gesture.
                const auto phase = std::fmod (played / rate, 2.0);
                const auto along = static_cast<float> (phase < 1.0 ? phase : 2.0 - phase);
                sweep[0].parameter->setValue (sweep[0].normalised +
                                              (sweep[1].normalised - sweep[0].normalised) * along);
            }
            else if (!sweep.empty() && played >= nextStep)
            {
                HostedPlugin::apply (sweep[step++ % sweep.size()]);
                nextStep += rate / 10.0;
            }
            played += block;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (channel, i, withNoise ? noise (random) : 0.0f);
            processor.processBlock (buffer, midi);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioProcessor& processor;
    const bool withNoise;
    const std::vector<HostedPlugin::Setting> sweep;
    const bool everyBlock;
    std::atomic<bool> stop{false};
    std::thread thread;
};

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

void syncWithServer();

// Takes a host's window off the screen while the editor stays in it, in one of the ways a host or its window
// manager does, and brings it back when it goes:
//   minimise  the window manager unmaps it (a window minimised, or on another workspace);
//   withdraw  the host unmaps its top-level window as a JUCE host's setVisible (false) does: the window
//             manager unmanages it, reparents it to the root and destroys its frame;
//   cover     another client's window over the whole screen, the editor's window left mapped.
// JUCE leaves its requests in Xlib's queue until something else sends them (a host's next paint); sent at
// once, as a host with windows to paint would have them.
class OffScreen
{
public:
    OffScreen (juce::DocumentWindow& w, const juce::String& way) : window (w), how (way)
    {
        if (how == "withdraw")
            window.setVisible (false);
        else if (how == "cover")
            cover = coverScreen();
        else
            window.setMinimised (true);
        syncWithServer();
    }

    ~OffScreen()
    {
        if (how == "withdraw")
            window.setVisible (true);
        else if (how == "cover")
            uncoverScreen (cover);
        else
            window.setMinimised (false);
        syncWithServer();
    }

private:
    juce::DocumentWindow& window;
    const juce::String how;
    unsigned long cover = 0;
};

// Waits up to 15 s until the editor has logged that its page is `seen` (seconds after the change on a
// loaded machine), then for the frame it had begun. False when it never did.
bool waitUntilSeen (const juce::File& log, bool seen)
{
    const auto told = [&log, seen]
    {
        const auto rows = readRows (log);
        for (auto row = rows.rbegin(); row != rows.rend(); ++row)
            if (row->message.startsWith ("Page seen: "))
                return row->message.startsWith (seen ? "Page seen: 1" : "Page seen: 0");
        return false;
    };
    int waited = 0;
    for (; waited < 15000 && !told(); waited += 100)
        HostedPlugin::pumpMessages (100);
    HostedPlugin::pumpMessages (1000);
    return waited < 15000;
}

// The processes' CPU with the editor's window shown, then taken off the screen `how` (OffScreen).
void measureCpu (juce::DocumentWindow& window, int ms, const juce::File& log, const juce::String& how)
{
    // The opening's own work (the page's reveal, WebKit's first paints) is over by then: its cover has gone
    // (on a loaded machine many seconds after the page asked for the state), and 3 s more.
    const auto shows = [&log]
    {
        const auto rows = readRows (log);
        return std::any_of (rows.begin(), rows.end(), [] (const LogRow& row) { return row.message.startsWith ("Opening: shown"); });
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

// Pixels that differ between two screens of the same size (all of them when the sizes differ), counting
// only those where `among` differs from `and` when given.
size_t pixelsDiffering (const Screen& a, const Screen& b, const Screen* among = nullptr, const Screen* and_ = nullptr)
{
    const auto same = [] (const Screen& x, const Screen& y) { return x.width == y.width && x.height == y.height; };
    if (!same (a, b) || (among != nullptr && (!same (a, *among) || !same (a, *and_))))
        return static_cast<size_t> (std::max (a.width * a.height, b.width * b.height));
    const auto differs = [] (const Screen& x, const Screen& y, size_t i)
    { return x.rgb[i] != y.rgb[i] || x.rgb[i + 1] != y.rgb[i + 1] || x.rgb[i + 2] != y.rgb[i + 2]; };
    size_t differing = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        differing += differs (a, b, i) && (among == nullptr || differs (*among, *and_, i)) ? 1 : 0;
    return differing;
}

// A parameter moved while the window is off the screen reaches the page once it shows again: the screen
// with the window taken off `how`, `setting` applied meanwhile and the window shown again, against the
// screen with `setting` applied while shown and the one without. Prints "RESHOWN SEEN <0|1> <0|1> MOVED
// <pixels> LEFT <pixels>": whether the editor heard that its page went and came back, how many pixels the
// setting changes on the page shown, and how many of those the screen shown again still has otherwise than
// with the setting (the meters' faded trails, which differ from one showing to the next, count in both).
void reshowWith (HostedPlugin& host, juce::Component& editor, juce::DocumentWindow& window, const juce::File& log,
                 const juce::String& how, const juce::String& setting)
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
              << pixelsDiffering (withSetting, without) << " LEFT " << pixelsDiffering (again, withSetting, &withSetting, &without)
              << std::endl;
}

// True when the newest editor still open has been resized since it was initialised, which it is when its
// page asks for the plug-in state. Its constructor logs its first size before "Initialised interface", and
// editors made and released before (a host's hasEditor() check makes one) do not count.
bool pageAskedForState (const std::vector<LogRow>& rows)
{
    bool open = false, resized = false;
    for (const auto& row : rows)
    {
        if (row.message == "Initialised interface" || row.message == "Released interface")
        {
            open = row.message == "Initialised interface";
            resized = false;
        }
        else if (open && row.message.startsWith ("Resized interface: "))
            resized = true;
    }
    return open && resized;
}

// The web view programs among the children of this process, running or exited.
std::set<pid_t> webViewPrograms()
{
    std::set<pid_t> programs;
    for (const auto& process : allProcesses())
        if (process.parent == getpid() && process.command == "twv_webview")
            programs.insert (process.pid);
    return programs;
}

// Editors made and dropped without being seen, as hosts make them before they show one: one never put in a
// window, one shown in a window that is inside a window never mapped. Each is kept for a second; prints
// "UNSEEN <how> STARTED <n>": how many web view programs the host had started meanwhile.
void dropUnseenEditors (juce::AudioProcessor& plugin)
{
    const auto unmapped = createUnmappedWindow();
    if (unmapped == 0)
        throw Failure ("no X display to make a window on");
    for (const bool inWindow : {false, true})
    {
        const auto before = webViewPrograms();
        std::set<pid_t> started;
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
            if (editor == nullptr)
                throw Failure ("the plug-in made no editor");
            if (inWindow)
            {
                editor->addToDesktop (0, reinterpret_cast<void*> (unmapped));
                editor->setVisible (true);
            }
            for (int look = 0; look < 20; ++look)
            {
                HostedPlugin::pumpMessages (50);
                for (const auto program : webViewPrograms())
                    if (!before.contains (program))
                        started.insert (program);
            }
        }
        std::cout << "UNSEEN " << (inWindow ? "in an unmapped window" : "without a window") << " STARTED "
                  << started.size() << std::endl;
        HostedPlugin::pumpMessages (200);
    }
    destroyUnmappedWindow (unmapped);
}

// Returns once the X server has carried out every request this process has made (the window's map, the
// editor's paints). A capture goes over a connection of its own, which a loaded server may serve first: it
// then shows what lay under a window whose map was still waiting, the screen's black.
void syncWithServer()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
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
                    const auto now = juce::Time::getMillisecondCounterHiRes();
                    if (killedAt.load() == 0.0 && hasItsEnd (child))
                        killedAt.store (now);
                    siginfo_t info{};
                    const auto looked = waitid (P_PID, static_cast<id_t> (child), &info, WEXITED | WNOHANG | WNOWAIT);
                    if (looked != 0 || info.si_pid == child)
                    {
                        if (killedAt.load() == 0.0)
                            killedAt.store (now);
                        exitedAt.store (juce::Time::getMillisecondCounterHiRes());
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

// Has the editor's window paint what is pending, and waits a moment for the server to show it.
void paintNow (juce::Component& editor)
{
    for (int i = 0; i < 4; ++i)
    {
        if (auto* peer = editor.getPeer())
            peer->performAnyPendingRepaintsNow();
        HostedPlugin::pumpMessages (25);
    }
}

// Whether a descriptor is a connection to an X server (its peer is the server's socket).
bool isXConnection (int descriptor)
{
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername (descriptor, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX)
        return false;
    // An abstract address starts with a zero byte; the path follows either way.
    const std::string_view path (peer.sun_path + (peer.sun_path[0] == 0 ? 1 : 0));
    return path.find (".X11-unix/X") != std::string_view::npos;
}

// Has every X connection in this host's message loop (its own JUCE's and the plug-in's, which the plug-in
// hands to the host's loop) handle what it has, and nothing else: each one's handler flushes what its
// client has queued for the server and reads the server's events. The loop's messages (the plug-in's
// included) wait; painting is one of them (a repaint is a timer's message).
void runXConnectionsOnly()
{
    for (const auto descriptor : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (isXConnection (descriptor))
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptor);
}

// The editor as the window first shows it, before the plug-in has painted anything: what the X server
// shows of the plug-in's window by itself once it is mapped. The plug-in maps its window as the host
// attaches it, but the request reaches the server only when its connection is flushed, which may be in
// the same round of the message loop as its first paint; so only the X connections' handlers run until
// the window is on the screen. Said to be late when the page asked for the plug-in state first.
void saveFirstFrame (juce::Component& editor, const juce::File& log, const juce::File& file, int holdMs)
{
    auto* peer = editor.getPeer();
    const auto top = peer != nullptr ? reinterpret_cast<unsigned long> (peer->getNativeHandle()) : 0ul;
    const auto size = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.getLocalBounds());
    const auto mapped = [&] { return top != 0 && embeddedWindowIsViewable (top, size.getWidth(), size.getHeight()); };
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (!mapped() && juce::Time::getMillisecondCounter() < end)
    {
        runXConnectionsOnly();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (!mapped())
    {
        std::cout << "FIRST FRAME NOT MAPPED" << std::endl;
        return;
    }
    // As a loaded machine holds the plug-in's first paint: nothing of this process runs meanwhile.
    std::this_thread::sleep_for (std::chrono::milliseconds (holdMs));
    const auto screen = captureScreen (
        juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.getScreenBounds()));
    if (pageAskedForState (readRows (log)))
        std::cout << "FIRST FRAME LATE" << std::endl;
    else
        saveScreenshot (screen, file, "FIRST FRAME");
}

// Films the editor from now until its page has asked for the plug-in state and the window has then shown
// the same painted picture for 1.5 s (or the time runs out): on a loaded machine the page may take seconds
// to show after it has loaded.
void recordOpening (juce::Component& editor, const juce::File& log, const juce::File& folder, int timeoutMs,
                    int stallMs)
{
    if (!folder.createDirectory())
        throw Failure ("cannot make the folder for the frames: " + folder.getFullPathName().toStdString());
    // From the editor's first paint: what the window shows before that is the host's.
    paintNow (editor);
    syncWithServer();
    const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.getScreenBounds());
    const auto start = juce::Time::getMillisecondCounter();
    auto stalled = stallMs > 0 ? openWebView() : 0;
    if (stalled != 0)
        kill (stalled, SIGSTOP);
    bool loaded = false;
    Screen previous;
    juce::uint32 stillSince = 0; // 0: the window is changing or not painted yet
    int frames = 0;
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (stalled != 0 && now - start >= (juce::uint32)stallMs)
        {
            kill (std::exchange (stalled, 0), SIGCONT);
            std::cout << "STALLED " << now - start << std::endl;
        }
        loaded = loaded || pageAskedForState (readRows (log));
        if ((loaded && stillSince != 0 && now - stillSince > 1500) || now - start > (juce::uint32)timeoutMs)
            break;
        auto screen = captureScreen (area);
        const auto name = juce::String::formatted ("frame-%04d-%05u.png", frames++, now - start);
        saveScreenshot (screen, folder.getChildFile (name), "FRAME");
        if (!(screen == previous && screen.looksPainted()))
            stillSince = 0;
        else if (stillSince == 0)
            stillSince = now;
        previous = std::move (screen);
        HostedPlugin::pumpMessages (std::max (10, 100 - (int)(juce::Time::getMillisecondCounter() - now)));
    }
    if (stalled != 0)
        kill (stalled, SIGCONT);
    std::cout << "RECORDED " << frames << std::endl;
}

// Runs xdotool (input through the X server's test extension, which takes it as a user's) while this
// process goes on handling its messages and X events, as a host does while the user clicks and types.
// True when it ran and succeeded within 10 s.
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    juce::ChildProcess process;
    if (!process.start (command, 0))
        return false;
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (process.isRunning() && juce::Time::getMillisecondCounter() < end)
        HostedPlugin::pumpMessages (10);
    if (process.isRunning())
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

// Clicks in the page and types into its text fields as a user does, and after each click or entry
// types a key for the host. "R" right-clicks the Decay knob, which opens its text field, types a value and
// Return, and prints "TYPED <value> GOT <the parameter's value> HOST KEYS <keys that reached this host's
// window meanwhile>"; "C", "A" and "B" do the same with more between the opening and the typing, and print
// the same line after "CLICKED IN ", "AWAY AND BACK " or "AWAY BACK CLICKED IN ": "C" clicks inside the
// open field, "A" activates another client's window and then this host's window again, "B" does both (away
// and back, then the click). "E" types into the field and Escape, and prints "ESCAPED <value> GOT <the
// parameter's value> WAS <its value before> HOST KEYS <n>". "S" opens the page's save-as dialog, clicks in
// its name field, types a new name over the one there and Return, and prints "SAVED AS TYPED <name> GOT
// <the plug-in's program then> HOST KEYS <n>". "L" left-clicks an empty spot of the page, "K" the Decay knob
// without moving. After each, one more key is typed and "AFTER <RETURN|ESCAPE|SAVED AS|EMPTY SPOT|KNOB> HOST
// KEYS <n> GOT <the parameter's value> WAS <its value before>" printed. True when every value typed reached
// its place, no key typed into a field the host, every key typed after reached the host, and nothing else
// moved the parameter.
bool typeIntoKnob (HostedPlugin& host, juce::Component& editor, EditorWindow& window, const juce::String& clicks)
{
    juce::AudioProcessorParameter* decay = nullptr;
    for (auto* parameter : host.instance().getParameters())
        if (parameter->getName (64) == "Decay")
            decay = parameter;
    if (decay == nullptr)
        throw Failure ("the plug-in has no Decay parameter");
    // Where the page at its default size has the knob's centre, its open field, nothing at all, the
    // header's save button, its menu's "SAVE AS" and the save-as dialog's name field.
    const auto onScreen = [&editor] (juce::Point<int> point)
    {
        const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (
            editor.localPointToGlobal (point));
        return juce::StringArray{juce::String (physical.x), juce::String (physical.y)};
    };
    const auto knob = onScreen ({360, 133}), field = onScreen ({365, 183}), empty = onScreen ({85, 180}),
               save = onScreen ({299, 17}), saveAs = onScreen ({335, 67}),
               name = onScreen ({580, 156});
    const auto ownWindow = reinterpret_cast<unsigned long> (window.getWindowHandle());
    const auto pumpWhile = [] (auto condition, int limitMs)
    {
        for (int waited = 0; condition() && waited < limitMs; waited += 20)
            HostedPlugin::pumpMessages (20);
    };
    // The page has asked for the state; until it has drawn itself the web view may not handle a click
    // for seconds (a loaded machine), which is no question of the keyboard's.
    waitForStillScreen (editor, 20000);
    bool allArrived = true;
    // One key for the host once the keyboard has come back to it (a while, on a loaded machine), and a
    // while more for anything in the page that would take it away again. The key itself may take seconds
    // to reach the host on a machine loaded many times over.
    const auto keyForHost = [&] (const char* after, const juce::String& before)
    {
        pumpWhile ([&] { return !keyboardIsWithKeyWindowOf (ownWindow); }, 10000);
        HostedPlugin::pumpMessages (1000);
        window.keysReached = 0;
        const auto ran = xdotool ({"key", "x"});
        pumpWhile ([&] { return window.keysReached == 0; }, 10000);
        HostedPlugin::pumpMessages (200);
        const auto now = decay->getCurrentValueAsText();
        std::cout << "AFTER " << after << " HOST KEYS " << window.keysReached << " GOT " << now << " WAS "
                  << before << std::endl;
        allArrived = ran && window.keysReached == 1 && now == before && allArrived;
    };
    // The page handles a press in its own time (a loaded machine holds it up): until then the window
    // manager's focus on the press leaves the keyboard with this host. Once the keyboard has left this
    // host's windows, a while more for the page (the keyboard may not have come to this host yet when
    // first asked).
    const auto pageTakesKeyboard = [&]
    {
        pumpWhile ([&] { return keyboardIsWithClientOf (ownWindow); }, 10000);
        HostedPlugin::pumpMessages (1000);
    };
    // A click inside what the page has open: the window manager gives this host the keyboard for it (its
    // answer comes through this process's own loop), and the page is to take it back.
    const auto clickInside = [&] (const juce::StringArray& at)
    {
        const auto ran = xdotool ({"mousemove", at[0], at[1], "click", "1"});
        pumpWhile ([&] { return !keyboardIsWithClientOf (ownWindow); }, 3000);
        pageTakesKeyboard();
        return ran;
    };
    // To another client's window and back to this host's, as a user does with the window manager.
    const auto awayAndBack = [&]
    {
        const OtherClientsWindow other;
        const auto top = window.getPeer() != nullptr ? reinterpret_cast<unsigned long> (window.getPeer()->getNativeHandle()) : 0ul;
        const auto ran = other.id() != 0 && top != 0 &&
                         xdotool ({"windowactivate", "--sync", juce::String (other.id())}) &&
                         xdotool ({"windowactivate", "--sync", juce::String (top)});
        pageTakesKeyboard();
        return ran;
    };
    int typed = 0;
    for (const auto click : clicks)
    {
        const auto before = decay->getCurrentValueAsText();
        if (click == 'L' || click == 'K')
        {
            const auto& at = click == 'L' ? empty : knob;
            allArrived = xdotool ({"mousemove", at[0], at[1], "click", "1"}) && allArrived;
            keyForHost (click == 'L' ? "EMPTY SPOT" : "KNOB", before);
            continue;
        }
        window.keysReached = 0;
        if (click == 'S')
        {
            const auto newName = "Hall " + juce::String (++typed);
            auto ran = xdotool ({"mousemove", save[0], save[1]}) && xdotool ({"mousemove", saveAs[0], saveAs[1], "click", "1"});
            pageTakesKeyboard();
            ran = ran && clickInside (name) && xdotool ({"key", "ctrl+a"}) &&
                  xdotool ({"type", "--delay", "40", newName}) && xdotool ({"key", "Return"});
            // The program's file, in the plug-in's data folder under this process's HOME.
            const auto saved = [&]
            {
                const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
                const auto found = home.findChildFiles (juce::File::findFiles, true, newName + ".zkp");
                return found.size() == 1 ? found[0].getFileName() : juce::String ("NOTHING");
            };
            pumpWhile ([&] { return ran && saved() == "NOTHING"; }, 10000);
            std::cout << "SAVED AS TYPED " << newName << " GOT " << saved() << " HOST KEYS " << window.keysReached
                      << std::endl;
            allArrived = ran && saved() == newName + ".zkp" && window.keysReached == 0 && allArrived;
            keyForHost ("SAVED AS", before);
            continue;
        }
        const auto value = 12 + (17 * ++typed) % 80;
        auto ran = xdotool ({"mousemove", knob[0], knob[1], "click", "3"});
        pageTakesKeyboard();
        if (click == 'A' || click == 'B')
            ran = awayAndBack() && ran;
        // The click puts the caret in the field's text: the new value replaces it all.
        if (click == 'C' || click == 'B')
            ran = clickInside (field) && xdotool ({"key", "ctrl+a"}) && ran;
        const auto ending = click == 'E' ? "Escape" : "Return";
        ran = ran && xdotool ({"type", "--delay", "40", juce::String (value)}) && xdotool ({"key", ending});
        if (click != 'E')
        {
            // The page sends the value through the bridge; on a loaded machine that takes a while.
            const auto arrived = [&] { return std::abs (decay->getCurrentValueAsText().getDoubleValue() - value) < 0.05; };
            pumpWhile ([&] { return ran && !arrived(); }, 10000);
            const auto* const how = click == 'C' ? "CLICKED IN " : click == 'A' ? "AWAY AND BACK " : click == 'B' ? "AWAY BACK CLICKED IN " : "";
            std::cout << how << "TYPED " << value << " GOT " << decay->getCurrentValueAsText() << " HOST KEYS "
                      << window.keysReached << std::endl;
            allArrived = ran && arrived() && window.keysReached == 0 && allArrived;
            keyForHost ("RETURN", decay->getCurrentValueAsText());
            continue;
        }
        // Nothing comes of an Escape: the page is given as long as a Return's value takes to arrive.
        HostedPlugin::pumpMessages (1000);
        const auto now = decay->getCurrentValueAsText();
        std::cout << "ESCAPED " << value << " GOT " << now << " WAS " << before << " HOST KEYS " << window.keysReached
                  << std::endl;
        allArrived = ran && now == before && window.keysReached == 0 && allArrived;
        keyForHost ("ESCAPE", before);
    }
    return allArrived;
}

// The open editor's page renderers: WebKit's web processes in its web view's group (the comm name /proc
// gives is cut at 15 characters).
std::vector<pid_t> pageRenderers (pid_t webView)
{
    std::vector<pid_t> found;
    for (const auto& member : groupProcesses (webView))
        if (member.state != 'Z' && member.command == "WebKitWebProces")
            found.push_back (member.pid);
    return found;
}

// Columns at the right edge and rows at the bottom of a picture that are black or white through (nine
// pixels in ten or more): what shows of a window that nobody has painted yet, or that was painted with
// nothing (the X server's fill, GTK's own background, WebKit's frame past its edge). The page's own edges
// are its dark textured background.
struct Band
{
    int columns = 0, rows = 0;
};

Band bandAtTheEdges (const Screen& screen)
{
    const auto blank = [&screen] (int x, int y)
    {
        const auto* p = &screen.rgb[((size_t)y * (size_t)screen.width + (size_t)x) * 3];
        return (p[0] <= 12 && p[1] <= 12 && p[2] <= 12) || (p[0] >= 200 && p[1] >= 200 && p[2] >= 200);
    };
    // Lines counted in from the far edge while nine pixels in ten or more of each are blank; `at (line, i)`
    // is the i-th pixel of a line, `length` a line's pixels.
    const auto blankLinesFromTheEdge = [] (int lines, int length, auto at)
    {
        int counted = 0;
        for (int line = lines - 1; line >= 0; --line, ++counted)
        {
            int count = 0;
            for (int i = 0; i < length; ++i)
                count += at (line, i) ? 1 : 0;
            if (count * 10 < length * 9)
                break;
        }
        return counted;
    };
    Band band;
    band.columns = blankLinesFromTheEdge (screen.width, screen.height, [&] (int x, int y) { return blank (x, y); });
    band.rows = blankLinesFromTheEdge (screen.height, screen.width, [&] (int y, int x) { return blank (x, y); });
    return band;
}

// How long a step of the grip's drag may take to resize the window, and to be painted: a bound, not a
// measure (a machine loaded many times over takes seconds for each).
constexpr int stepBoundMs = 60000;

// Drags the page's resize grip outwards in `steps` steps of 30 x 8 pixels, as a user does, and looks at
// each step at what the window shows before the page has caught up. A loaded machine holds the page up for
// a while at every step; here it is held as long as the looks take: from the moment the host's window takes
// the new size, the web view's program (GTK) and WebKit's renderer are stopped. Prints for each step
// "STEP <i> WINDOW <width>x<height> SERVER <columns> <rows> PAINTED <columns> <rows>": the band (black or
// white columns at the right edge, rows at the bottom; bandAtTheEdges) the window shows once the X server
// has resized the web view's window and the part the resize added has been exposed again under a white
// window, as a window manager's frame grown first leaves it, before the web view's program paints
// (SERVER); and once that program has painted the window whole at the new size, and then nothing for
// 300 ms, while the renderer still had no frame of that size (PAINTED). Then lets go of the grip and waits for the page to settle:
// "DRAGGED WINDOW <width>x<height> BAND <columns> <rows> PAINTED <1|0>" (whether the window shows a page
// with hundreds of colours). Returns false when a step did not resize the window or was not painted
// within stepBoundMs.
bool dragGrip (juce::Component& editor, EditorWindow& window, int steps)
{
    waitForStillScreen (editor, 20000);
    const auto program = openWebView();
    auto* peer = editor.getPeer();
    const auto viewWindow =
        peer != nullptr ? windowOfProgramBelow (reinterpret_cast<unsigned long> (peer->getNativeHandle()), "twv_webview") : 0;
    if (program == 0 || viewWindow == 0)
    {
        std::cout << "DRAG NO WEB VIEW" << std::endl;
        return false;
    }
    const auto physical = [] (juce::Rectangle<int> area)
    { return juce::Desktop::getInstance().getDisplays().logicalToPhysical (area); };
    // The grip's middle: 27 pixels in from the page's right edge, 29 up from its bottom.
    const auto grip = physical (editor.getScreenBounds()).getBottomRight() - juce::Point<int> (27, 29);
    const auto moveTo = [] (juce::Point<int> point)
    { return xdotool ({"mousemove", juce::String (point.x), juce::String (point.y)}); };
    const auto pumpUntil = [] (auto condition, int limitMs)
    {
        for (int waited = 0; !condition() && waited < limitMs; waited += 5)
            HostedPlugin::pumpMessages (5);
        return condition();
    };
    bool allDone = moveTo (grip) && xdotool ({"mousedown", "1"});
    HostedPlugin::pumpMessages (300);
    for (int step = 1; step <= steps && allDone; ++step)
    {
        const auto before = editor.getBounds();
        std::vector<pid_t> stopped;
        window.onResized = [&]
        {
            if (!stopped.empty() || editor.getBounds() == before)
                return;
            stopped = pageRenderers (program);
            stopped.push_back (program);
            for (const auto process : stopped)
                kill (process, SIGSTOP);
        };
        const auto resized = moveTo (grip + juce::Point<int> (30, 8) * step) &&
                             pumpUntil ([&] { return !stopped.empty(); }, stepBoundMs);
        window.onResized = nullptr;
        const auto size = physical (editor.getLocalBounds());
        const WindowSize expected{size.getWidth(), size.getHeight()};
        // The X server has the web view's window at the new size once the plug-in's embedding has asked for
        // it, and this host's window once the window manager has let it (it may come after the windows
        // inside it: until then their new parts are hidden).
        const auto hostWindow = window.getPeer() != nullptr ? reinterpret_cast<unsigned long> (window.getPeer()->getNativeHandle()) : 0ul;
        const auto serverResized = resized && pumpUntil ([&]
        {
            const auto view = windowSizeOf (viewWindow), host = windowSizeOf (hostWindow);
            return view.width == expected.width && view.height == expected.height &&
                   host.width >= expected.width && host.height >= expected.height;
        }, stepBoundMs);
        syncWithServer();
        // What a resize added to the window, exposed again as a window manager's frame leaves it.
        const auto now = physical (editor.getScreenBounds()), old = physical (before.withZeroOrigin());
        exposeUnderWhiteWindow (now.getX() + old.getWidth(), now.getY(), now.getWidth() - old.getWidth(), now.getHeight());
        exposeUnderWhiteWindow (now.getX(), now.getY() + old.getHeight(), now.getWidth(), now.getHeight() - old.getHeight());
        const auto unpainted = bandAtTheEdges (captureScreen (physical (editor.getScreenBounds())));
        // Watched from here on, the paintings are the web view program's (the X server's own fills of the
        // resize and the exposure came before).
        PaintWatch painting (viewWindow);
        if (!stopped.empty())
            kill (stopped.back(), SIGCONT); // the web view's program: GTK paints with what WebKit has
        auto painted = serverResized && pumpUntil ([&] { return painting.paintedWhole (expected); }, stepBoundMs);
        // GTK may paint more than once for a resize: until it has stopped for a while.
        for (int seen = -1, looks = 0; painted && seen != painting.paintings() && looks < 20; ++looks)
        {
            seen = painting.paintings();
            HostedPlugin::pumpMessages (300);
        }
        const auto withoutFrame = bandAtTheEdges (captureScreen (physical (editor.getScreenBounds())));
        for (const auto process : stopped)
            kill (process, SIGCONT);
        std::cout << "STEP " << step << " WINDOW " << expected.width << "x" << expected.height << " SERVER "
                  << unpainted.columns << " " << unpainted.rows << " PAINTED " << withoutFrame.columns << " "
                  << withoutFrame.rows << (painted ? "" : " (NOT PAINTED)") << std::endl;
        allDone = painted;
    }
    allDone = xdotool ({"mouseup", "1"}) && allDone;
    const auto settled = waitForStillScreen (editor, 20000);
    const auto band = bandAtTheEdges (settled);
    std::cout << "DRAGGED WINDOW " << settled.width << "x" << settled.height << " BAND " << band.columns << " "
              << band.rows << " PAINTED " << (settled.looksPainted() ? 1 : 0) << std::endl;
    return allDone;
}

// Prints the log's rows from rowsShown on that a caller looks for: the page's errors, the files it could not
// get and the opening's timeline ("OPENING <step> at <ms> ms").
void printRows (const std::vector<LogRow>& rows, size_t& rowsShown)
{
    for (size_t i = rowsShown; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        if (row.category == "console")
            std::cout << "CONSOLE " << row.message << std::endl;
        else if (row.message.startsWith ("Failed to load resource "))
            std::cout << "MISSING " << row.message.fromFirstOccurrenceOf ("resource ", false, false) << std::endl;
        else if (row.message.startsWith ("Opening: "))
            std::cout << "OPENING " << row.message.fromFirstOccurrenceOf (": ", false, false) << std::endl;
        else if (row.message.startsWith ("Page seen: "))
            std::cout << "SEEN " << row.message.fromFirstOccurrenceOf (": ", false, false) << std::endl;
    }
    rowsShown = std::max (rowsShown, rows.size());
}

// Waits until the open editor's page has asked for the plug-in state; prints the page's errors logged
// meanwhile. True when it did in time.
bool waitForPage (const juce::File& log, int timeoutMs, size_t& rowsShown)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    for (;;)
    {
        HostedPlugin::pumpMessages (100);
        const auto rows = readRows (log);
        printRows (rows, rowsShown);
        if (pageAskedForState (rows))
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
    }
}

// An editor shown in a window inside a top-level window that the host maps only a second later, as a host
// shows a window it made hidden: prints "LATE BEFORE MAPPING STARTED <n>", the web view programs started
// while it was off the screen, then, once mapped, "LATE AFTER MAPPING LOADED" when its page asked for the
// plug-in state within the time given (or "... NOT LOADED") and "LATE STARTED AFTER MAPPING <n>", the web
// view programs started since and still running. True when it loaded.
bool showLate (juce::AudioProcessor& plugin, const juce::File& log, int timeoutMs, size_t& rowsShown)
{
    const auto hidden = createUnmappedWindow();
    if (hidden == 0)
        throw Failure ("no X display to make a window on");
    const auto before = webViewPrograms();
    bool loaded = false;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            throw Failure ("the plug-in made no editor");
        editor->addToDesktop (0, reinterpret_cast<void*> (hidden));
        editor->setVisible (true);
        std::set<pid_t> started;
        for (int look = 0; look < 20; ++look)
        {
            HostedPlugin::pumpMessages (50);
            for (const auto program : webViewPrograms())
                if (!before.contains (program))
                    started.insert (program);
        }
        std::cout << "LATE BEFORE MAPPING STARTED " << started.size() << std::endl;
        mapUnmappedWindow (hidden);
        loaded = waitForPage (log, timeoutMs, rowsShown);
        std::cout << "LATE AFTER MAPPING " << (loaded ? "LOADED" : "NOT LOADED") << std::endl;
        // Tells a view that never started from a page slow to come, on a loaded machine.
        std::set<pid_t> startedShown;
        for (const auto program : webViewPrograms())
            if (!before.contains (program) && !started.contains (program))
                startedShown.insert (program);
        std::cout << "LATE STARTED AFTER MAPPING " << startedShown.size() << std::endl;
    }
    HostedPlugin::pumpMessages (200);
    destroyUnmappedWindow (hidden);
    return loaded;
}

} // namespace

juce::File prepareDataFolder (const juce::File& scratch, bool makeWindowManagerAtoms)
{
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
        for (const auto child : childProcesses())
            hostsOwnChildren.insert (child);
    }
    const auto log = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                         .getChildFile ("Verrin/com.verrin.tarnwellreverb/log.html");
    if (!log.create())
        throw Failure ("cannot make the plug-in's debug log");
    return log;
}

int runEditor (std::unique_ptr<HostedPlugin>& host, const EditorOptions& options, const juce::File& logFile)
{
    auto& plugin = host->instance();
    if (!plugin.hasEditor())
        throw Failure ("the plug-in has no editor");
    size_t rowsShown = 0;
    bool allLoaded = true;
    PluginChildren children;
    if (options.countChildren)
        children.watch();
    if (options.dropUnseen)
        dropUnseenEditors (plugin);
    if (options.mapLate)
        allLoaded = showLate (plugin, logFile, options.timeoutMs, rowsShown) && allLoaded;
    pid_t stopped = 0;
    std::optional<ExitWatch> stoppedExit;
    double closedAt = 0.0, killedByClose = 0.0;
    std::optional<HeldEnd> heldEnd;
    for (int opening = 1; opening <= options.openings; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            throw Failure ("the plug-in made no editor");
        {
            EditorWindow window (*editor, options.nativeTitleBar);
            std::unique_ptr<RealTimePlayer> player;
            if (options.play)
                player = std::make_unique<RealTimePlayer> (
                    plugin, !options.silence,
                    options.sweep.isEmpty() ? std::vector<HostedPlugin::Setting>()
                                            : std::vector{host->resolveSetting (options.sweep + "=@0.25"),
                                                          host->resolveSetting (options.sweep + "=@0.75")},
                    options.sweepEveryBlock);
            std::cout << "EDITOR " << editor->getWidth() << "x" << editor->getHeight() << std::endl;
            if (opening == 1 && options.firstFrame != juce::File())
                saveFirstFrame (*editor, logFile, options.firstFrame, options.firstFrameHoldMs);
            if (opening == 1 && options.recordFolder != juce::File())
                recordOpening (*editor, logFile, options.recordFolder, options.timeoutMs, options.stallMs);
            const bool loaded = waitForPage (logFile, options.timeoutMs, rowsShown);
            std::cout << (loaded ? "LOADED" : "NOT LOADED") << std::endl;
            allLoaded = allLoaded && loaded;
            if (opening == 1 && options.countChildren)
                children.report();
            const bool last = opening == options.openings;
            if (loaded && last && options.inspectWebView)
                allLoaded = inspectWebView() && allLoaded;
            if (loaded && last && options.stopWebView)
            {
                const auto resizesBefore = window.resizes();
                const auto stopping = juce::Time::getMillisecondCounterHiRes();
                stopped = stopWebView();
                if (stopped != 0)
                    stoppedExit.emplace (stopped);
                std::cout << "STOPPED FOR " << juce::roundToInt (millisecondsSince (stopping)) << " ms, "
                          << window.resizes() - resizesBefore << " resizes" << std::endl;
                // As a window manager that gives windows a size of its own does (a tiling one, or one
                // that fills the screen): a host's window sent back to the editor's size by the view
                // meets the window manager's size again, and again.
                const auto imposed = window.getBounds().withSize (window.getWidth() + 200, window.getHeight() + 200);
                window.setBounds (imposed);
                HostedPlugin::pumpMessages (200);
                std::cout << "WINDOW " << window.getWidth() << "x" << window.getHeight() << " AFTER "
                          << imposed.getWidth() << "x" << imposed.getHeight() << " WAS IMPOSED" << std::endl;
            }
            if (loaded && last && options.killWebView)
                allLoaded =
                    killWebView (*host, *editor, logFile, options.timeoutMs, options.screenshot) && allLoaded;
            else if (loaded && last && options.screenshot != juce::File())
                saveScreenshot (waitForStillScreen (*editor, options.timeoutMs), options.screenshot);
            if (loaded && last && options.dragSteps > 0)
                allLoaded = dragGrip (*editor, window, options.dragSteps) && allLoaded;
            if (loaded && last && options.clicks.isNotEmpty())
                allLoaded = typeIntoKnob (*host, *editor, window, options.clicks) && allLoaded;
            if (loaded && last && options.cpuMs > 0)
                measureCpu (window, options.cpuMs, logFile, options.hide);
            if (loaded && last && options.reshowWith.isNotEmpty())
                reshowWith (*host, *editor, window, logFile, options.hide, options.reshowWith);
            if (loaded && last && options.holdMs > 0)
            {
                std::cout << "HOLDING" << std::endl;
                HostedPlugin::pumpMessages (options.holdMs);
            }
            player.reset();
            printRows (readRows (logFile), rowsShown);
            if (last && options.removeAtClose)
                heldEnd.emplace (openWebView());
            closedAt = juce::Time::getMillisecondCounterHiRes();
            window.clearContentComponent();
        }
        editor.reset();
        // Read as the close returns, before anything looks at what it left: the figure is the close's alone.
        const auto closedMs = juce::roundToInt (millisecondsSince (closedAt));
        if (stopped != 0)
        {
            // The close ends the stuck web view's group itself, and waits for nothing: each of its
            // processes has had its SIGKILL when the close returns.
            const auto members = groupProcesses (stopped);
            const auto unkilled =
                std::count_if (members.begin(), members.end(),
                               [] (const ProcessEntry& member) { return !hasItsEnd (member.pid); });
            if (unkilled == 0)
                killedByClose = juce::Time::getMillisecondCounterHiRes();
            std::cout << "CLOSED IN " << closedMs << " ms" << std::endl;
            std::cout << "GROUP UNKILLED AT CLOSE " << unkilled << std::endl;
        }
        else if (options.stopWebView)
            std::cout << "BASE CLOSED IN " << closedMs << " ms" << std::endl;
        if (opening == options.openings && (options.removeAtClose || stopped != 0))
            break;
        HostedPlugin::pumpMessages (200);
    }
    if (options.removeAtClose)
    {
        // The plug-in's own JUCE may shut down as its last instance goes, before its module is unloaded.
        if (heldEnd.has_value())
            heldEnd->holdAtMost (heldEndMs);
        host.reset();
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
    if (stopped != 0)
    {
        const auto deleting = juce::Time::getMillisecondCounterHiRes();
        host.reset();
        const auto deleted = millisecondsSince (deleting);
        std::cout << "DELETED IN " << juce::roundToInt (deleted) << " ms" << std::endl;
        while (processesLeft (stopped) > 0 && millisecondsSince (closedAt) < 5000.0)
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
    return allLoaded ? 0 : 1;
}

} // namespace testhost
