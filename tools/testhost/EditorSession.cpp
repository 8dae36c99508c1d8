#include "EditorSession.h"

#include "tools/support/ChildProcesses.h"
#include "tools/support/RootWindowCapture.h"
#include "DesktopAtoms.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>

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

    // How many times the window has been laid out at a new size or place (the window manager's moves
    // and resizes, and its own).
    int resizes() const noexcept { return resizeCount; }

    void resized() override
    {
        ++resizeCount;
        juce::DocumentWindow::resized();
    }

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

// Children of this process that have exited and wait to be reaped; each is printed ("ZOMBIE <pid>
// <command>").
int zombieChildren()
{
    int zombies = 0;
    for (const auto& process : allProcesses())
        if (process.parent == getpid() && process.state == 'Z')
        {
            std::cout << "ZOMBIE " << process.pid << " " << process.command << std::endl;
            ++zombies;
        }
    return zombies;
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
    RealTimePlayer (juce::AudioProcessor& p, bool noisy) : processor (p), withNoise (noisy)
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
        while (!stop.load())
        {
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

// The processes' CPU with the editor's window shown, then minimised: the window manager takes it off the
// screen (as a host does a closed plug-in window) while JUCE still has every component in it visible.
void measureCpu (juce::DocumentWindow& window, int ms)
{
    // The opening's own work (the page's reveal, WebKit's first paints) is over by then on an idle machine.
    HostedPlugin::pumpMessages (3000);
    printCpu ("SHOWN", cpuOver (ms));
    window.setMinimised (true);
    // The web view notices within a quarter of a second, then finishes the frame it had begun.
    HostedPlugin::pumpMessages (1000);
    printCpu ("HIDDEN", cpuOver (ms));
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

// The editor as the window first shows it: drawn once and on the screen, well before its page can have
// loaded. Said to be late when the page asked for the plug-in state first (then it shows the page).
void saveFirstFrame (juce::Component& editor, const juce::File& log, const juce::File& file)
{
    paintNow (editor);
    const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.getScreenBounds());
    const auto screen = captureScreen (area);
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
    pid_t stopped = 0;
    double closedAt = 0.0;
    for (int opening = 1; opening <= options.openings; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            throw Failure ("the plug-in made no editor");
        {
            EditorWindow window (*editor, options.nativeTitleBar);
            std::unique_ptr<RealTimePlayer> player;
            if (options.play)
                player = std::make_unique<RealTimePlayer> (plugin, !options.silence);
            std::cout << "EDITOR " << editor->getWidth() << "x" << editor->getHeight() << std::endl;
            if (opening == 1 && options.firstFrame != juce::File())
                saveFirstFrame (*editor, logFile, options.firstFrame);
            if (opening == 1 && options.recordFolder != juce::File())
                recordOpening (*editor, logFile, options.recordFolder, options.timeoutMs, options.stallMs);
            const bool loaded = waitForPage (logFile, options.timeoutMs, rowsShown);
            std::cout << (loaded ? "LOADED" : "NOT LOADED") << std::endl;
            allLoaded = allLoaded && loaded;
            const bool last = opening == options.openings;
            if (loaded && last && options.inspectWebView)
                allLoaded = inspectWebView() && allLoaded;
            if (loaded && last && options.stopWebView)
            {
                const auto resizesBefore = window.resizes();
                const auto stopping = juce::Time::getMillisecondCounterHiRes();
                stopped = stopWebView();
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
            if (loaded && last && options.cpuMs > 0)
                measureCpu (window, options.cpuMs);
            if (loaded && last && options.holdMs > 0)
            {
                std::cout << "HOLDING" << std::endl;
                HostedPlugin::pumpMessages (options.holdMs);
            }
            player.reset();
            printRows (readRows (logFile), rowsShown);
            closedAt = juce::Time::getMillisecondCounterHiRes();
            window.clearContentComponent();
        }
        editor.reset();
        if (stopped != 0)
            std::cout << "CLOSED IN " << juce::roundToInt (millisecondsSince (closedAt)) << " ms"
                      << std::endl;
        else if (options.stopWebView)
            std::cout << "BASE CLOSED IN " << juce::roundToInt (millisecondsSince (closedAt)) << " ms"
                      << std::endl;
        if (opening == options.openings && (options.removeAtClose || stopped != 0))
            break;
        HostedPlugin::pumpMessages (200);
    }
    if (options.removeAtClose)
    {
        host.reset();
        // JUCE's hosting keeps the plug-in's module loaded until it shuts down; this unloads it now, as a
        // host that removes the last instance does, and the plug-in's own JUCE shuts down with it.
        juce::DeletedAtShutdown::deleteAll();
        HostedPlugin::pumpMessages (500);
        std::cout << "ZOMBIES " << zombieChildren() << std::endl;
    }
    if (stopped != 0)
    {
        const auto deleting = juce::Time::getMillisecondCounterHiRes();
        host.reset();
        std::cout << "DELETED IN " << juce::roundToInt (millisecondsSince (deleting)) << " ms" << std::endl;
        while (processesLeft (stopped) > 0 && millisecondsSince (closedAt) < 5000.0)
            HostedPlugin::pumpMessages (20);
        const auto left = processesLeft (stopped);
        std::cout << "GROUP LEFT " << left << std::endl;
        if (left > 0)
            kill (-stopped, SIGKILL); // nothing stopped stays behind a failed run
    }
    return allLoaded ? 0 : 1;
}

} // namespace testhost
