#pragma once

// Whether the web view program's window is on the screen: viewable (mapped, and every window above it too)
// and not wholly covered by other windows. A host that hides or closes a plug-in window unmaps its own
// window above ours (a JUCE host unmaps its top-level one, which the window manager then unmanages:
// reparented to the root, its frame destroyed), a window manager unmaps a minimised one and those of other
// workspaces; GTK knows of none of it, and WebKit would go on drawing for a page nobody sees. X tells: this
// asks for the structure events (map, unmap, reparent, destroy) of every window above the window up to the
// root, and looks again at each. Showing again is noticed as the server maps the window, not a poll's period
// later. A reparent anywhere on the way changes the windows above, which are then asked again. Where the X
// server composites nothing, it also says when the window is wholly covered (a DAW's main window over a
// plug-in's) and when any part of it shows again; a compositing server never says it is covered.
// GTK's main thread only.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>

namespace ZK
{

class WindowSeen
{
public:
    // For the top-level window `window` (the plug the host embeds). `told` hears whether it is seen at the
    // first look and at each change after; `closed` hears it stop being viewable (hidden, closed,
    // minimised, on another workspace: not merely covered).
    WindowSeen (GtkWidget* window, std::function<void (bool seen)> told, std::function<void()> closed);
    ~WindowSeen();
    WindowSeen (const WindowSeen&) = delete;
    WindowSeen& operator= (const WindowSeen&) = delete;

    // Starts watching and looks a first time. Call once, with the window shown.
    void start();

private:
    static GdkFilterReturn structureChanged (GdkXEvent* xevent, GdkEvent*, gpointer self);
    void look();

    GtkWidget* window;
    std::function<void (bool)> told;
    std::function<void()> closed;
    bool started = false;
    bool covered = false;  // the server's last word on the window's visibility: wholly obscured
    bool viewable = false; // at the last look
    int toldLast = -1;     // what `told` heard last: 0, 1, or nothing yet
};

} // namespace ZK
