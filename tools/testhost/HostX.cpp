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
} // namespace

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
