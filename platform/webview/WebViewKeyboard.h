#pragma once

// The X keyboard for the editor's page in the web view program. The page holds it exactly while one of
// its text fields is open for typing: it posts "take" when a field opens and "give" when the entry ends,
// and keys typed meanwhile must never reach the host. Otherwise the keyboard stays with the host's
// window, whose shortcuts (the space bar's transport) the user expects to keep after a plain click in
// the page. GTK's main thread only.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ZK
{

class WebViewKeyboard
{
public:
    // For the top-level window `window` (the plug the host embeds).
    explicit WebViewKeyboard (GtkWidget* window) : window (window) {}

    // Answers the page's "keyboard" messages and notes the presses in `view`. Call once, before the window
    // is realised.
    void attach (GtkWidget* view, WebKitUserContentManager* content);

    // A press in the page, at the server's time `time`.
    void pressed (::Time time) noexcept { lastPress = time; }

    // Takes the keyboard for the window, stamped later than the latest press: a focus request stamped with
    // the press's time (the host's answer to the window manager's WM_TAKE_FOCUS) loses to it, whichever
    // reaches the server first.
    void take();

    // Gives the keyboard back to the window it came from; not when it has gone elsewhere meanwhile.
    void give();

private:
    GtkWidget* window;
    ::Window cameFrom = None; // the window that had the keyboard when the page took it
    ::Time lastPress = CurrentTime;
};

} // namespace ZK
