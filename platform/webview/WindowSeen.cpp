#include "platform/webview/WindowSeen.h"

#include <utility>

namespace ZK
{
namespace
{
// Asks for the structure events of every window above `window` (the root's aside: it is always mapped),
// keeping what else this connection asked of each (GTK's own requests on its embedder's window).
void watchWindowsAbove (Display* display, ::Window window)
{
    for (::Window at = window;;)
    {
        ::Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, at, &root, &parent, &children, &count) == 0)
            return;
        if (children != nullptr)
            XFree (children);
        if (parent == None || parent == root)
            return;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes (display, parent, &attributes) == 0)
            return;
        if ((attributes.your_event_mask & StructureNotifyMask) == 0)
            XSelectInput (display, parent, attributes.your_event_mask | StructureNotifyMask);
        at = parent;
    }
}
} // namespace

WindowSeen::WindowSeen (GtkWidget* w, std::function<void (bool)> t, std::function<void()> c)
    : window (w), told (std::move (t)), closed (std::move (c))
{
}

WindowSeen::~WindowSeen()
{
    if (started)
        gdk_window_remove_filter (nullptr, structureChanged, this);
}

void WindowSeen::start()
{
    started = true;
    gdk_window_add_filter (nullptr, structureChanged, this);
    look();
}

void WindowSeen::look()
{
    auto* gdkWindow = gtk_widget_get_window (window);
    if (gdkWindow == nullptr)
        return;
    auto* display = GDK_WINDOW_XDISPLAY (gdkWindow);
    // A window above may go at any moment (the host closes it); its error must not end this program.
    gdk_x11_display_error_trap_push (gdk_window_get_display (gdkWindow));
    // Asked first, looked at after: a change in between still comes as an event.
    watchWindowsAbove (display, GDK_WINDOW_XID (gdkWindow));
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes (display, GDK_WINDOW_XID (gdkWindow), &attributes) != 0;
    const bool viewableNow = known && attributes.map_state == IsViewable;
    // GTK's own mask for it holds the visibility events too; kept so should GDK ever set it anew.
    if (known && (attributes.your_event_mask & VisibilityChangeMask) == 0)
        XSelectInput (display, GDK_WINDOW_XID (gdkWindow), attributes.your_event_mask | VisibilityChangeMask);
    gdk_x11_display_error_trap_pop_ignored (gdk_window_get_display (gdkWindow));
    const bool wasViewable = std::exchange (viewable, viewableNow);
    // Not viewable, the server says nothing of its visibility until it is viewable again, and then at once.
    const bool seen = viewable && !covered;
    if (static_cast<int> (seen) != toldLast)
    {
        toldLast = seen ? 1 : 0;
        told (seen);
    }
    if (wasViewable && !viewable && closed != nullptr)
        closed();
}

GdkFilterReturn WindowSeen::structureChanged (GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto& watch = *static_cast<WindowSeen*> (self);
    const auto& event = *static_cast<const XEvent*> (xevent);
    switch (event.type)
    {
    case VisibilityNotify:
        if (auto* gdkWindow = gtk_widget_get_window (watch.window);
            gdkWindow == nullptr || event.xvisibility.window != GDK_WINDOW_XID (gdkWindow))
            break;
        watch.covered = event.xvisibility.state == VisibilityFullyObscured;
        watch.look();
        break;
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case DestroyNotify:
        watch.look();
        break;
    default:
        break;
    }
    return GDK_FILTER_CONTINUE;
}

} // namespace ZK
