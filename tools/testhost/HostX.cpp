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
} // namespace

bool keyboardIsWithClientOf (unsigned long window)
{
    auto* display = connection();
    if (display == nullptr)
        return false;
    ::Window focused = None;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    // The server gives each client the ids base | n, n within the same mask for all.
    const auto mask = display->resource_mask;
    return focused != None && focused != PointerRoot && (focused & ~mask) == (window & ~mask);
}

} // namespace testhost
