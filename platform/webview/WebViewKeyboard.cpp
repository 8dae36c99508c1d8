#include "platform/webview/WebViewKeyboard.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gdk/gdkx.h>
#include <X11/Xutil.h>

namespace ZK
{
namespace
{

// What the page listens for to end its entry (Keyboard.js).
constexpr const char* endEntryScript = "window.dispatchEvent(new Event('zk-window-closed'))";

// How many times a take is tried again when a focus change the server saw later than ours undid it.
constexpr int takeAttempts = 3;
// A press's millisecond passes within one or two; past this the server's clock is not moving.
constexpr int serverTickWaits = 50;

bool isOurs (GdkDisplay* display, ::Window window)
{
    return window != None && window != PointerRoot && gdk_x11_window_lookup_for_display (display, window) != nullptr;
}

::Window focusNow (Display* display)
{
    ::Window focused = None;
    int revert = 0;
    XGetInputFocus (display, &focused, &revert);
    return focused;
}

// The server's time now, strictly later than the latest press. The server refuses a focus change stamped
// earlier than the last one and takes one stamped the same: the host answers the window manager's
// WM_TAKE_FOCUS for the press with a change stamped with the press's time, which must lose to ours
// whichever reaches the server first. On a quick machine the page asks within the press's millisecond.
::Time serverTimeAfter (GdkWindow* window, ::Time press)
{
    auto now = gdk_x11_get_server_time (window);
    for (int wait = 0; press != CurrentTime && static_cast<std::int32_t> (now - press) <= 0 && wait < serverTickWaits; ++wait)
    {
        g_usleep (1000);
        now = gdk_x11_get_server_time (window);
    }
    return now;
}

// The window's parent; None for a child of the root window, or a window gone.
::Window parentOf (Display* display, ::Window window)
{
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return None;
    if (children != nullptr)
        XFree (children);
    return parent == root ? None : parent;
}

// The host's top-level window that holds ours (the one the window manager manages: it has WM_STATE), or
// None when there is none (an unmanaged host window).
::Window hostTopLevel (Display* display, ::Window window)
{
    const auto wmState = XInternAtom (display, "WM_STATE", True);
    if (wmState == None)
        return None;
    for (auto current = parentOf (display, window); current != None; current = parentOf (display, current))
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        const auto read = XGetWindowProperty (display, current, wmState, 0, 0, False, AnyPropertyType, &type,
                                              &format, &items, &left, &data);
        if (data != nullptr)
            XFree (data);
        if (read == Success && type != None)
            return current;
    }
    return None;
}

// Sets the focus, with no X error reaching GTK's handler (which ends the program): the window may have
// been unmapped or destroyed meanwhile. True when the server took the request.
bool setFocus (GdkDisplay* gdkDisplay, ::Window window, ::Time time)
{
    gdk_x11_display_error_trap_push (gdkDisplay);
    XSetInputFocus (GDK_DISPLAY_XDISPLAY (gdkDisplay), window, RevertToParent, time);
    return gdk_x11_display_error_trap_pop (gdkDisplay) == 0;
}

// Whether `window` is `ancestor` or inside it.
bool isWithin (Display* display, ::Window window, ::Window ancestor)
{
    for (auto current = window; current != None; current = parentOf (display, current))
        if (current == ancestor)
            return true;
    return false;
}

// Asks the host's top-level window to put the keyboard where it keeps it, as a window manager does when it
// focuses a window: a host that takes WM_TAKE_FOCUS gives it to its own key window (JUCE's key proxy, GTK's
// focus window), which the top-level window itself is not. False when the window does not take it.
bool askToTakeFocus (Display* display, ::Window topLevel, ::Time time)
{
    const auto protocolsAtom = XInternAtom (display, "WM_PROTOCOLS", True);
    const auto takeFocusAtom = XInternAtom (display, "WM_TAKE_FOCUS", True);
    if (protocolsAtom == None || takeFocusAtom == None)
        return false;
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols (display, topLevel, &protocols, &count) == 0)
        return false;
    const bool takes = std::find (protocols, protocols + count, takeFocusAtom) != protocols + count;
    XFree (protocols);
    if (!takes)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = topLevel;
    event.xclient.message_type = protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (takeFocusAtom);
    event.xclient.data.l[1] = static_cast<long> (time);
    return XSendEvent (display, topLevel, False, NoEventMask, &event) != 0;
}

void pageSaid (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto& keyboard = *static_cast<WebViewKeyboard*> (data);
    auto* value = webkit_javascript_result_get_js_value (result);
    if (value == nullptr || !jsc_value_is_string (value))
        return;
    auto* text = jsc_value_to_string (value);
    if (std::strcmp (text, "take") == 0)
        keyboard.take();
    else if (std::strcmp (text, "give") == 0)
        keyboard.give();
    g_free (text);
}

gboolean notePress (GtkWidget*, GdkEventButton* event, gpointer data)
{
    static_cast<WebViewKeyboard*> (data)->pressed (event->time);
    return FALSE; // the page gets the press
}

// Asks for the focus events of `window`, keeping what else this connection asked of it (the structure
// events the window's visibility is read from).
void watchFocusOf (Display* display, ::Window window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes (display, window, &attributes) != 0 && (attributes.your_event_mask & FocusChangeMask) == 0)
        XSelectInput (display, window, attributes.your_event_mask | FocusChangeMask);
}

// The keyboard coming into a window from outside it, by the window manager or a client (not a grab's
// start or end, not a move between windows inside it).
bool cameFromOutside (const XFocusChangeEvent& event)
{
    const bool outside = event.detail == NotifyAncestor || event.detail == NotifyVirtual ||
                         event.detail == NotifyNonlinear || event.detail == NotifyNonlinearVirtual;
    return outside && (event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed);
}

GdkFilterReturn focusChanged (GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    const auto& event = *static_cast<const XEvent*> (xevent);
    if (event.type == FocusIn && cameFromOutside (event.xfocus))
        static_cast<WebViewKeyboard*> (data)->hostActivated (event.xfocus.window);
    return GDK_FILTER_CONTINUE;
}

// A page loaded again starts wanting nothing; the one before may not have said it stopped.
void loadChanged (WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_STARTED)
        static_cast<WebViewKeyboard*> (data)->forget();
}
} // namespace

WebViewKeyboard::~WebViewKeyboard()
{
    if (view == nullptr)
        return;
    gdk_window_remove_filter (nullptr, focusChanged, this);
    g_signal_handlers_disconnect_by_data (view, this);
    g_signal_handlers_disconnect_by_data (content, this);
}

void WebViewKeyboard::attach (GtkWidget* pageView, WebKitUserContentManager* pageContent)
{
    view = pageView;
    content = pageContent;
    // The server's time is read through a property change on the window.
    gtk_widget_add_events (window, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect (view, "button-press-event", G_CALLBACK (notePress), this);
    webkit_user_content_manager_register_script_message_handler (content, "keyboard");
    g_signal_connect (content, "script-message-received::keyboard", G_CALLBACK (pageSaid), this);
    g_signal_connect (view, "load-changed", G_CALLBACK (loadChanged), this);
    gdk_window_add_filter (nullptr, focusChanged, this);
}

void WebViewKeyboard::take()
{
    wanted = true;
    auto* gdkWindow = gtk_widget_get_window (window);
    if (gdkWindow == nullptr)
        return;
    auto* gdkDisplay = gdk_window_get_display (gdkWindow);
    auto* display = GDK_WINDOW_XDISPLAY (gdkWindow);
    // The host may have moved the window since: the top-level window holding it now is the one watched.
    gdk_x11_display_error_trap_push (gdkDisplay);
    if (const auto topLevel = hostTopLevel (display, GDK_WINDOW_XID (gdkWindow)); topLevel != None)
    {
        watchFocusOf (display, topLevel);
        watchedTopLevel = topLevel;
    }
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
    const auto focused = focusNow (display);
    if (!isOurs (gdkDisplay, focused) && focused != None && focused != PointerRoot)
        cameFrom = focused;
    for (int attempt = 0; attempt < takeAttempts; ++attempt)
    {
        const auto time = serverTimeAfter (gdkWindow, lastPress);
        // Done once it holds it; an error (the window is not viewable) leaves nothing to hold.
        if (!setFocus (gdkDisplay, GDK_WINDOW_XID (gdkWindow), time) || isOurs (gdkDisplay, focusNow (display)))
            return;
    }
}

// Back to the window the keyboard came from; a window of the host's top-level window also asks the host
// to put it where it keeps it (the window manager may have given it to the top-level window itself, and
// the host's answer, stamped with the click's time, lost to the page's take).
void WebViewKeyboard::give()
{
    wanted = false;
    auto* gdkWindow = gtk_widget_get_window (window);
    const auto from = cameFrom;
    cameFrom = None;
    if (gdkWindow == nullptr)
        return;
    auto* gdkDisplay = gdk_window_get_display (gdkWindow);
    auto* display = GDK_WINDOW_XDISPLAY (gdkWindow);
    if (!isOurs (gdkDisplay, focusNow (display)))
        return; // the user moved to another window meanwhile
    // Later than the take, which the host's answer must not be refused against.
    const auto time = serverTimeAfter (gdkWindow, CurrentTime);
    const bool restored = from != None && setFocus (gdkDisplay, from, time);
    gdk_x11_display_error_trap_push (gdkDisplay);
    const auto topLevel = hostTopLevel (display, GDK_WINDOW_XID (gdkWindow));
    const bool hostsOwn = topLevel != None && (!restored || isWithin (display, from, topLevel));
    const bool asked = hostsOwn && askToTakeFocus (display, topLevel, time);
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
    if (hostsOwn && !restored && !asked)
        setFocus (gdkDisplay, topLevel, time);
}

void WebViewKeyboard::windowClosed()
{
    if (!wanted || view == nullptr)
        return;
    webkit_web_view_evaluate_javascript (WEBKIT_WEB_VIEW (view), endEntryScript, -1, nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
}

// Only when the server has the keyboard inside that window now: the event may be old, and the user may
// have gone on to another window since.
void WebViewKeyboard::hostActivated (::Window topLevel)
{
    auto* gdkWindow = gtk_widget_get_window (window);
    if (!wanted || topLevel != watchedTopLevel || gdkWindow == nullptr)
        return;
    auto* gdkDisplay = gdk_window_get_display (gdkWindow);
    auto* display = GDK_WINDOW_XDISPLAY (gdkWindow);
    const auto focused = focusNow (display);
    if (focused == None || focused == PointerRoot || isOurs (gdkDisplay, focused))
        return;
    gdk_x11_display_error_trap_push (gdkDisplay);
    const bool withHost = isWithin (display, focused, topLevel);
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
    if (!withHost)
        return;
    // The window manager stamped the activation, and the host stamps its answer to it (a focus change that
    // may reach the server after the take), no later than the server's time now: the take is stamped
    // later, as after a press.
    pressed (gdk_x11_get_server_time (gdkWindow));
    take();
}

} // namespace ZK
