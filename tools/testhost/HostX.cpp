#include "HostX.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h> // the display's resource mask

namespace testhost
{
namespace
{
// A connection of its own, open for the life of the process.
Display* connection()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

::Window focusedWindow (Display* display)
{
    ::Window focused = None;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    return focused;
}

// The server gives each client the ids base | n, n within the same mask for all.
bool sameClient (Display* display, ::Window a, ::Window b)
{
    const auto mask = display->resource_mask;
    return a != None && a != PointerRoot && (a & ~mask) == (b & ~mask);
}

// Whether a window `depth` or more levels below `window` has that size and is viewable.
bool viewableBelow (Display* display, ::Window window, int depth, int width, int height)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes{};
        found = depth <= 1 && XGetWindowAttributes (display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && attributes.width == width && attributes.height == height;
        found = found || viewableBelow (display, children[i], depth - 1, width, height);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

bool embeddedWindowIsViewable (unsigned long top, int width, int height)
{
    auto* display = connection();
    return display != nullptr && viewableBelow (display, top, 2, width, height);
}

bool keyboardIsWithClientOf (unsigned long window)
{
    auto* display = connection();
    return display != nullptr && sameClient (display, focusedWindow (display), window);
}

bool keyboardIsWithKeyWindowOf (unsigned long window)
{
    auto* display = connection();
    if (display == nullptr)
        return false;
    const auto focused = focusedWindow (display);
    return focused != window && sameClient (display, focused, window);
}

} // namespace testhost
