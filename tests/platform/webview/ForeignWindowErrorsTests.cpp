#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int hostGot = 0;
XErrorHandler belowOthers = nullptr;

int hostHandler (Display*, XErrorEvent*)
{
    ++hostGot;
    return 0;
}

// Another library's handler, put in while the filter stands; it passes what it does not want on.
int othersHandler (Display* display, XErrorEvent* error)
{
    return belowOthers (display, error);
}

bool moduleMapped()
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.find (TWV_XERRORS_MODULE_NAME) != std::string::npos)
            return true;
    return false;
}

enum Outcome
{
    passedOn = 1,       // the error reached the host's handler through whatever chain was left
    stayedLoaded = 2,   // the module is still mapped after the host unloaded it
    failed = 64,
};

// A host loads the module, the filter goes in and comes out as the module's X connection opens and
// closes (with another handler put in on top meanwhile, or not), the host unloads the module, and an X
// error comes in. In a child process: old faults end it.
int hostRun (bool othersOnTop)
{
    const auto child = fork();
    if (child == 0)
    {
        XSetErrorHandler (hostHandler);
        auto* module = dlopen (TWV_XERRORS_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            _exit (failed);
        auto* cover = reinterpret_cast<void (*)()> (dlsym (module, "twvCover"));
        auto* uncover = reinterpret_cast<void (*)()> (dlsym (module, "twvUncover"));
        if (cover == nullptr || uncover == nullptr)
            _exit (failed);
        cover();
        if (othersOnTop)
            belowOthers = XSetErrorHandler (othersHandler);
        uncover();
        dlclose (module);
        const bool stayed = moduleMapped();
        XErrorEvent error;
        std::memset (&error, 0, sizeof (error));
        error.error_code = BadWindow;
        auto* current = XSetErrorHandler (hostHandler);
        current (nullptr, &error);
        _exit ((hostGot == 1 ? passedOn : 0) | (stayed ? stayedLoaded : 0));
    }
    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
} // namespace

// With nothing on top, the filter is taken out and the module goes when the host unloads it. With another
// handler on top, ours stays in the chain below it, so the module stays loaded and the error passes
// through ours to the host's.
TEST (ForeignWindowErrors, AHandlerPutInOnTopKeepsOursLoadedAndErrorsPassOn)
{
    EXPECT_EQ (hostRun (false), passedOn);
    EXPECT_EQ (hostRun (true), passedOn | stayedLoaded);
}
