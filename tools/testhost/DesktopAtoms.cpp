#include "DesktopAtoms.h"

#include <X11/Xlib.h>

namespace
{
// Open for the life of the process and never closed: an X server that loses its last client resets, and
// its atoms go with it, also while the process exits. Kept here rather than dropped, so that the
// connection stays owned (the leak checker counted a dropped one as lost).
Display* atomsConnection = nullptr;
} // namespace

bool createWindowManagerAtoms()
{
    if (atomsConnection != nullptr)
        return true;
    atomsConnection = XOpenDisplay (nullptr);
    if (atomsConnection == nullptr)
        return false;
    const char* names[]{"WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                        "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN"};
    for (const char* name : names)
        XInternAtom (atomsConnection, name, False);
    XSync (atomsConnection, False);
    return true;
}

namespace
{
Display* unmappedConnection = nullptr;
} // namespace

unsigned long createUnmappedWindow()
{
    if (unmappedConnection == nullptr)
        unmappedConnection = XOpenDisplay (nullptr);
    if (unmappedConnection == nullptr)
        return 0;
    const auto window = XCreateSimpleWindow (unmappedConnection, DefaultRootWindow (unmappedConnection), 0, 0,
                                             1200, 400, 0, 0, 0);
    XSync (unmappedConnection, False);
    return window;
}

void destroyUnmappedWindow (unsigned long window)
{
    if (unmappedConnection == nullptr || window == 0)
        return;
    XDestroyWindow (unmappedConnection, window);
    XSync (unmappedConnection, False);
}

void mapUnmappedWindow (unsigned long window)
{
    if (unmappedConnection == nullptr || window == 0)
        return;
    XMapWindow (unmappedConnection, window);
    XSync (unmappedConnection, False);
}
