#include "DesktopAtoms.h"

#include <X11/Xlib.h>

bool createWindowManagerAtoms()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const char* names[]{"WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                        "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                        "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN"};
    for (const char* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    // Left open for the life of the process: an X server that loses its last client resets, and its
    // atoms go with it.
    return true;
}
