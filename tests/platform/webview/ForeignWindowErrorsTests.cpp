#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<int> hostGot{0};
int othersGot = 0;
XErrorHandler belowOthers = nullptr;

int hostHandler (Display*, XErrorEvent*)
{
    ++hostGot;
    return 0;
}

// Another library's handler, put in while the filter stands; it passes what it does not want on.
int othersHandler (Display* display, XErrorEvent* error)
{
    ++othersGot;
    return belowOthers (display, error);
}

XErrorEvent badWindow()
{
    XErrorEvent error;
    std::memset (&error, 0, sizeof (error));
    error.error_code = BadWindow;
    return error;
}

// Xlib's swap, with an error coming in on another thread the moment the new handler is in, before the
// caller has the one it replaced: the thread is calling the new handler when this returns. Only the first
// swap of a cover lets an error in (one that puts a handler back after it swaps again).
std::thread gapThread;
XErrorHandler swapWithErrorInGap (XErrorHandler handler)
{
    const auto replaced = XSetErrorHandler (handler);
    if (gapThread.joinable())
        return replaced;
    std::atomic<bool> calling{false};
    gapThread = std::thread (
        [handler, &calling]
        {
            auto error = badWindow();
            calling = true;
            handler (nullptr, &error);
        });
    while (!calling)
        std::this_thread::yield();
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    return replaced;
}

bool moduleMapped()
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.find (TWV_XERRORS_MODULE_NAME) != std::string::npos)
            return true;
    return false;
}

// What a run ends with, as its exit status.
enum Outcome
{
    hostInFront = 1,   // the process's handler at the end: the host's own,
    othersInFront = 2, // the other library's,
    oursInFront = 3,   // or the filter
    frontBits = 3,
    passedOn = 4,       // every error sent reached the host's handler exactly once
    stayedLoaded = 8,   // the module is still mapped after the host unloaded it
    othersSkipped = 16, // an error sent while the other library's handler stood in front missed it
    failed = 64,
};

// A host (its own handler in place) loads the module and runs `steps`: C the filter goes in as a view is
// made (G the same, with an error on another thread as it swaps), U it comes out as the module's X
// connection closes, O another library's handler goes in on top, R that one takes itself out again, H the
// host puts back the handler it had before it loaded the module, L the host unloads the module. Then an
// X error comes in. In a child process: old faults end it.
int hostRun (const std::string& steps)
{
    const auto child = fork();
    if (child == 0)
    {
        alarm (30); // two handlers passing errors to each other never return
        XSetErrorHandler (hostHandler);
        auto* module = dlopen (TWV_XERRORS_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            _exit (failed);
        using Call = void (*) (XErrorHandler (*) (XErrorHandler));
        auto* cover = reinterpret_cast<Call> (dlsym (module, "twvCover"));
        auto* uncover = reinterpret_cast<Call> (dlsym (module, "twvUncover"));
        if (cover == nullptr || uncover == nullptr)
            _exit (failed);
        int sent = 0, sentPastOthers = 0;
        bool othersStand = false;
        XErrorHandler ours = nullptr;
        for (const char step : steps)
        {
            switch (step)
            {
            case 'C':
                cover (XSetErrorHandler);
                break;
            case 'G':
                cover (swapWithErrorInGap);
                gapThread.join();
                ++sent;
                sentPastOthers += othersStand ? 1 : 0;
                break;
            case 'U':
                uncover (XSetErrorHandler);
                break;
            case 'O':
                belowOthers = XSetErrorHandler (othersHandler);
                othersStand = true;
                break;
            case 'R':
                XSetErrorHandler (belowOthers);
                othersStand = false;
                break;
            case 'H':
                XSetErrorHandler (hostHandler);
                othersStand = false;
                break;
            case 'L':
                dlclose (module);
                break;
            default:
                _exit (failed);
            }
            if (ours == nullptr && (step == 'C' || step == 'G'))
                XSetErrorHandler (ours = XSetErrorHandler (hostHandler));
        }
        const bool stayed = steps.find ('L') != std::string::npos && moduleMapped();
        auto* current = XSetErrorHandler (hostHandler);
        XSetErrorHandler (current);
        const int front = current == hostHandler               ? hostInFront
                          : current == othersHandler           ? othersInFront
                          : current == ours && ours != nullptr ? oursInFront
                                                               : 0;
        auto error = badWindow();
        current (nullptr, &error);
        ++sent;
        sentPastOthers += othersStand ? 1 : 0;
        _exit (front | (hostGot == sent ? passedOn : 0) | (stayed ? stayedLoaded : 0) |
               (othersGot < sentPastOthers ? othersSkipped : 0));
    }
    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
} // namespace

// Every error not dropped reaches the host's handler once, whatever the order of handlers. With nothing
// on top, the filter is taken out and the module goes when the host unloads it; with another handler on
// top, ours stays in the chain below it, so the module stays loaded. A handler in front of ours stays in
// front at the next view (it may pass errors on to ours: the two would call each other without end);
// a filter put out by the host's own handler going back in front is put in front again at the next view.
// An error that comes in while the filter is being put back in front goes where it would have gone
// otherwise: through the handler in front of ours.
TEST (ForeignWindowErrors, TheFilterKeepsItsPlaceInTheChainOfHandlers)
{
    const struct
    {
        const char* steps;
        int outcome;
    } rows[]{
        {"CUL", hostInFront | passedOn},    {"COUL", othersInFront | passedOn | stayedLoaded},
        {"G", oursInFront | passedOn},      {"CHC", oursInFront | passedOn},
        {"COUHC", oursInFront | passedOn},  {"COC", othersInFront | passedOn},
        {"COUC", othersInFront | passedOn}, {"CORC", oursInFront | passedOn},
        {"CHUL", hostInFront | passedOn},   {"COG", othersInFront | passedOn},
        {"CHG", oursInFront | passedOn},
    };
    for (const auto& row : rows)
        EXPECT_EQ (hostRun (row.steps), row.outcome) << row.steps;
}
