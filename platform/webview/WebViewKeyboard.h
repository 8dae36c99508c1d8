#pragma once

// The X keyboard for the editor's page in the web view program. The page holds it exactly while one of
// its text fields is open for typing: it posts "take" when a field opens and "give" when the entry ends,
// and keys typed meanwhile must never reach the host. Otherwise the keyboard stays with the host's
// window, whose shortcuts (the space bar's transport) the user expects to keep after a plain click in
// the page. The page cannot see where the keyboard is: it asks again after a press that leaves a field
// open, and while it wants the keyboard the host's window being activated again (the window manager gives
// the keyboard to the host's own key window) takes it back too. GTK's main thread only.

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
    ~WebViewKeyboard();
    WebViewKeyboard (const WebViewKeyboard&) = delete;
    WebViewKeyboard& operator= (const WebViewKeyboard&) = delete;

    // Answers the page's "keyboard" messages, notes the presses in `view` and watches the host's window
    // being activated. Call once, before the window is realised.
    void attach (GtkWidget* view, WebKitUserContentManager* content);

    // A press in the page, at the server's time `time`.
    void pressed (::Time time) noexcept { lastPress = time; }

    // Takes the keyboard for the window, stamped later than the latest press: a focus request stamped with
    // the press's time (the host's answer to the window manager's WM_TAKE_FOCUS) loses to it, whichever
    // reaches the server first.
    void take();

    // Gives the keyboard back to the window it came from; not when it has gone elsewhere meanwhile.
    void give();

    // The host's top-level window `topLevel` got the keyboard from outside it (the window manager activated
    // it): the page takes the keyboard back while it wants it, stamped later than the activation.
    void hostActivated (::Window topLevel);

    // The page is gone or loaded again: it wants nothing now. The keyboard stays where it is.
    void forget() noexcept { wanted = false; }

    // The window was closed (hidden, minimised): while the page wants the keyboard, its entry ends as
    // Escape ends it (Keyboard.js), and the page gives the keyboard back. The keyboard has gone to the host
    // or elsewhere meanwhile, and a field shown open when the window comes back would send its keys there.
    void windowClosed();

private:
    GtkWidget* window;
    // What attach was given: the listeners go with this object.
    GtkWidget* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    ::Window cameFrom = None; // the window that had the keyboard when the page took it
    ::Time lastPress = CurrentTime;
    bool wanted = false;             // between the page's "take" and its "give"
    ::Window watchedTopLevel = None; // the host's top-level window whose activations are watched
};

} // namespace ZK
