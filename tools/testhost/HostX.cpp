/*
 * Answers questions about the X server's windows for the test host through one Xlib connection of
 * its own: which client holds the keyboard focus, whether an embedded window of a given size is
 * viewable, which window a named program owns, and a window's size. It also makes short-lived
 * windows of its own: a white one to expose an area again, a small one of another client, and a
 * black one over the whole screen. PaintWatch follows one window's painting through the Damage
 * extension, reading queued notices only when asked, so its counts and areas grow with each call
 * to paintings or paintedWhole.
 */
#include "HostX.h"

#include <cstring>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xlibint.h> // the display's resource mask
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

namespace testhost
{
namespace
{
// A connection of its own, open for the life of the process.
Display* connection()
{
    // Opened on first use and never closed; it is null when no display opens, and every caller
    // then answers false, 0 or an empty size.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

::Window focusedWindow (Display* display)
{
    ::Window focused = None;
    // The revert state is asked for by XGetInputFocus but not used.
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    return focused;
}

// The server gives each client the ids base | n, n within the same mask for all.
bool sameClient (Display* display, ::Window a, ::Window b)
{
    // The bits outside the mask are the client's base: with mask 0x1fffff, 0x3a00005 and 0x3a00123
    // share base 0x3a00000, so one client. None and PointerRoot belong to no client.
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
    // Depth counts down one per level; only children at depth 1 or less are checked, but the
    // search goes on below every child, so with depth 2 a match among the grandchildren or
    // anywhere deeper counts.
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
    // Depth 2 skips the top window's own children, so the match must be at least two levels inside
    // it.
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
    // True only when the focus is on another window of the same client, never on the given one
    // itself.
    return focused != window && sameClient (display, focused, window);
}

unsigned long windowOfProgramBelow (unsigned long top, const char* program)
{
    auto* display = connection();
    if (display == nullptr)
        return 0;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, top, &root, &parent, &children, &count) == 0)
        return 0;
    // Copied so the server's list can be freed before the recursion below; the search is depth
    // first and the first match wins.
    const std::vector<::Window> below (children, children + count);
    if (children != nullptr)
        XFree (children);
    for (const auto child : below)
    {
        XClassHint hint{};
        if (XGetClassHint (display, child, &hint) != 0)
        {
            // XGetClassHint allocates both strings, so both are freed whether or not the name
            // matched.
            const bool named = hint.res_name != nullptr && std::strcmp (hint.res_name, program) == 0;
            XFree (hint.res_name);
            XFree (hint.res_class);
            if (named)
                return child;
        }
        if (const auto found = windowOfProgramBelow (child, program))
            return found;
    }
    return 0;
}

WindowSize windowSizeOf (unsigned long window)
{
    auto* display = connection();
    XWindowAttributes attributes{};
    // A failed query gives the empty size, which callers read as width 0.
    if (display == nullptr || XGetWindowAttributes (display, window, &attributes) == 0)
        return {};
    return {attributes.width, attributes.height};
}

void exposeUnderWhiteWindow (int x, int y, int width, int height)
{
    auto* display = connection();
    if (display == nullptr || width <= 0 || height <= 0)
        return;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True; // no window manager moves or frames it
    attributes.background_pixel = WhitePixel (display, DefaultScreen (display));
    const auto over = XCreateWindow (display, DefaultRootWindow (display), x, y, static_cast<unsigned> (width),
                                     static_cast<unsigned> (height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attributes);
    // Syncing before the destroy makes sure the white window was really mapped; destroying it then
    // exposes the area again, so the windows under it are asked to repaint it.
    XMapRaised (display, over);
    XSync (display, False);
    XDestroyWindow (display, over);
    XSync (display, False);
}

OtherClientsWindow::OtherClientsWindow()
{
    auto* display = connection();
    if (display == nullptr)
        return;
    const auto screen = DefaultScreen (display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel (display, screen);
    // A 160 x 80 window at the screen's bottom-left corner.
    const int width = 160, height = 80, y = DisplayHeight (display, screen) - height;
    window = XCreateWindow (display, DefaultRootWindow (display), 0, y, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel, &attributes);
    XSizeHints place{};
    // User-given position and size, so a window manager keeps it where it is put.
    place.flags = USPosition | USSize;
    place.x = 0;
    place.y = y;
    place.width = width;
    place.height = height;
    XSetWMNormalHints (display, window, &place);
    XWMHints hints{};
    // Input True, so a window manager that honours the hint may give it the keyboard focus.
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints (display, window, &hints);
    XStoreName (display, window, "another client");
    XMapWindow (display, window);
    XSync (display, False);
}

OtherClientsWindow::~OtherClientsWindow()
{
    if (auto* display = connection(); display != nullptr && window != 0)
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }
}

unsigned long coverScreen()
{
    auto* display = connection();
    if (display == nullptr)
        return 0;
    XSetWindowAttributes attributes{};
    // Override-redirect keeps any window manager from framing or moving it; the id returned is
    // what uncoverScreen destroys, 0 without a display.
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel (display, DefaultScreen (display));
    const auto screen = DefaultScreen (display);
    const auto cover = XCreateWindow (
        display, DefaultRootWindow (display), 0, 0, static_cast<unsigned> (DisplayWidth (display, screen)),
        static_cast<unsigned> (DisplayHeight (display, screen)), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised (display, cover);
    XSync (display, False);
    return cover;
}

void uncoverScreen (unsigned long cover)
{
    if (auto* display = connection(); display != nullptr && cover != 0)
    {
        XDestroyWindow (display, cover);
        XSync (display, False);
    }
}

struct PaintWatch::State
{
    ::Window window = 0;
    Damage damage = 0;
    int eventBase = 0;
    int paintings = 0;
    std::vector<XRectangle> painted; // every painting's area since the watch began

    void read (Display* display)
    {
        XEvent event{};
        // Only Damage notices are taken off the queue; those for other drawables are taken off too
        // and dropped.
        while (XCheckTypedEvent (display, eventBase + XDamageNotify, &event))
        {
            const auto& notice = reinterpret_cast<const XDamageNotifyEvent&> (event);
            if (notice.drawable != window)
                continue;
            ++paintings;
            painted.push_back (notice.area);
        }
    }
};

PaintWatch::PaintWatch (unsigned long window) : state (std::make_unique<State>())
{
    auto* display = connection();
    int errorBase = 0;
    // Without a display or the Damage extension, damage stays 0, so isWatching is false and the
    // queries answer from empty state.
    if (display == nullptr || XDamageQueryExtension (display, &state->eventBase, &errorBase) == 0)
        return;
    state->window = window;
    // Raw rectangles: one event for each painting, with its area.
    state->damage = XDamageCreate (display, window, XDamageReportRawRectangles);
    XSync (display, False);
}

PaintWatch::~PaintWatch()
{
    if (auto* display = connection(); display != nullptr && state->damage != 0)
    {
        XDamageDestroy (display, state->damage);
        XSync (display, False);
        state->read (display); // none left queued for a later watch
    }
}

bool PaintWatch::isWatching() const
{
    // Also false once the window is gone or has no width.
    return state->damage != 0 && windowSizeOf (state->window).width > 0;
}

bool PaintWatch::paintedWhole (WindowSize size)
{
    if (auto* display = connection(); display != nullptr && state->damage != 0)
        state->read (display);
    for (const auto& area : state->painted)
        if (area.x <= 0 && area.y <= 0 && area.x + area.width >= size.width && area.y + area.height >= size.height)
            return true;
    return false;
}

int PaintWatch::paintings()
{
    if (auto* display = connection(); display != nullptr && state->damage != 0)
        state->read (display);
    return state->paintings;
}

} // namespace testhost
