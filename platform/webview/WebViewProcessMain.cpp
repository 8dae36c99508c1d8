// The editor's web view as a program of its own: GTK 3 and WebKitGTK in a fresh process, started by the
// plug-in with exec. A host brings its own toolkit into its process (Ardour has GTK 2 there, which GTK 3
// refuses to share a process with), so none of this may run in the host's.
//
// The plug-in hands over one connected stream socket as descriptor 3 and talks over it in lines:
//   to this program:  "load <url>"
//   from it:          "window <X window id>"   the window to embed (once, first)
//                     "loaded <url>"           a page has finished loading
//                     "failed <message>"       a page could not be loaded
//                     "error <message>"        nothing can be shown (then the program ends)
//                     "shown <page's steps>"   the cover went: the page shows (its opening's steps, or
//                                              "unready" when the cover's deadline passed first)
//                     "seen 0" / "seen 1"      the window stopped / started being on the screen (hidden,
//                                              closed, withdrawn, minimised or wholly covered)
// The end of the stream (the plug-in closed its end, or its host died) ends this program at once.
//
// With a background colour, the window shows that colour alone until the page posts "pageShown" (the
// editor's page does once it is painted whole) and the view has the page's pixels to show: WebKit's first
// paints are black, then the page unfinished.
// When the opening takes longer than two seconds (a busy machine), the cover shows the title picture and a
// moving bar, as the editor does before it: timed from the view's start, which the plug-in gives.
//
// The page holds the X keyboard only while one of its text fields is open: it posts "keyboard" messages
// (WebViewKeyboard.h), and a plain click in the page leaves the keyboard with the host.
//
// Arguments: [--user-agent TEXT] [--background RRGGBB] [--title-image BASE64-PNG] [--opened-at-us
// MICROSECONDS] (the view's start on the monotonic clock; this program's own start without it)
// [--data-dir FOLDER] [--cache-dir FOLDER] (where WebKit keeps its files; WebKit's own choice without them)

#include "platform/webview/OpeningCover.h"
#include "platform/webview/SocketDrain.h"
#include "platform/webview/WebViewKeyboard.h"
#include "platform/webview/WindowSeen.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int hostSocket = 3;

// True once this program leads a process group of its own, which WebKit's processes join.
bool ownGroup = false;

// Ends this program and WebKit's processes under it at once: on a loaded machine they would otherwise
// linger for seconds after the host has gone, noticing their own closed connections late.
[[noreturn]] void leave()
{
    if (ownGroup)
        kill (0, SIGKILL);
    _exit (0);
}

std::string received;

void tell (std::string line)
{
    for (auto& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    line += '\n';
    size_t sent = 0;
    while (sent < line.size())
    {
        const auto n = send (hostSocket, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            leave(); // the host is gone
        sent += static_cast<size_t> (n);
    }
}

void obey (WebKitWebView* view, const std::string& line)
{
    if (line.rfind ("load ", 0) == 0)
        webkit_web_view_load_uri (view, line.c_str() + 5);
}

gboolean hostReadable (gint, GIOCondition, gpointer view)
{
    if (!ZK::drainSocket (hostSocket, [] (const char* data, std::size_t size) { received.append (data, size); }))
        leave(); // end of the stream: the plug-in closed the view or its host has gone
    for (auto end = received.find ('\n'); end != std::string::npos; end = received.find ('\n'))
    {
        const auto line = received.substr (0, end);
        received.erase (0, end + 1);
        obey (static_cast<WebKitWebView*> (view), line);
    }
    return G_SOURCE_CONTINUE;
}

// Past this after the page has loaded, the cover goes even if the page never says it shows.
constexpr guint coverDeadlineMs = 8000;

// The colour over the page while it opens, and what it tells of the opening.
struct Cover
{
    GtkWidget* area = nullptr;
    GtkWidget* view = nullptr;
    GdkRGBA colour{};
    cairo_surface_t* title = nullptr;  // the title picture; none when not given or unreadable
    gint64 openedUs = 0;               // the view's start on the monotonic clock
    std::string pageSteps = "unready"; // what the page said of its opening when it showed
};

// Reads a PNG picture given in base64; null when it is not one.
cairo_surface_t* pictureFrom (const char* base64)
{
    struct Bytes
    {
        guchar* data = nullptr;
        gsize size = 0, read = 0;
    } bytes;
    bytes.data = g_base64_decode (base64, &bytes.size);
    auto* picture = cairo_image_surface_create_from_png_stream (
        [] (void* closure, unsigned char* into, unsigned int length)
        {
            auto& from = *static_cast<Bytes*> (closure);
            if (from.size - from.read < length)
                return CAIRO_STATUS_READ_ERROR;
            std::memcpy (into, from.data + from.read, length);
            from.read += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    g_free (bytes.data);
    if (cairo_surface_status (picture) == CAIRO_STATUS_SUCCESS)
        return picture;
    cairo_surface_destroy (picture);
    return nullptr;
}

std::int64_t msSinceOpened (const Cover& cover)
{
    return (g_get_monotonic_time() - cover.openedUs) / 1000;
}

void removeCover (Cover& cover)
{
    if (!gtk_widget_get_visible (cover.area))
        return;
    gtk_widget_hide (cover.area);
    // What a resize adds to the window the X server fills with the window's own background at once, before
    // GTK paints there (on a loaded machine a good while later): GTK's is white, a flash at the edges. Only
    // from the page on: under the cover, a resize filled with the colour flashed a blank frame between two
    // of the cover's, where the old pixels stay until the cover is drawn again.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba (gtk_widget_get_window (gtk_widget_get_toplevel (cover.area)), &cover.colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    tell ("shown " + cover.pageSteps);
}

gboolean coverDeadline (gpointer cover)
{
    removeCover (*static_cast<Cover*> (cover));
    return G_SOURCE_REMOVE;
}

// Whether the view, drawn now, shows the page (openingCover::showsPage): the page's pixels have reached
// this process. The page's word that it is painted does not say so: under the cover
// WebKit may hold its frames back (the page's wait for one gives up), and on a loaded machine the frame
// of the page came seconds after the cover had gone, the window blank meanwhile.
bool viewShowsPage (const Cover& cover)
{
    const int width = gtk_widget_get_allocated_width (cover.view), height = gtk_widget_get_allocated_height (cover.view);
    if (width <= 0 || height <= 0)
        return false;
    auto* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
    auto* cairo = cairo_create (surface);
    gtk_widget_draw (cover.view, cairo);
    cairo_destroy (cairo);
    cairo_surface_flush (surface);
    const auto channel = [] (double c) { return static_cast<std::uint32_t> (std::lround (c * 255.0)); };
    const auto background = channel (cover.colour.red) << 16 | channel (cover.colour.green) << 8 | channel (cover.colour.blue);
    const bool shows = ZK::openingCover::showsPage (cairo_image_surface_get_data (surface), width, height,
                                                    cairo_image_surface_get_stride (surface), background);
    cairo_surface_destroy (surface);
    return shows;
}

// A wait of two frame ticks of ours and then of the page's pixels; each wait counts its own (a page
// loaded again waits its own).
struct CoverWait
{
    Cover* cover;
    int ticks = 0;
};

// The page posts once it shows; WebKit may not have handed the frame over yet, so two more of ours, and
// then until the view shows the page (the cover's deadline still holds).
gboolean coverTick (GtkWidget*, GdkFrameClock*, gpointer data)
{
    auto& wait = *static_cast<CoverWait*> (data);
    if (++wait.ticks < 2 || !viewShowsPage (*wait.cover))
        return gtk_widget_get_visible (wait.cover->area) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    removeCover (*wait.cover);
    return G_SOURCE_REMOVE;
}

void forgetWait (gpointer wait)
{
    delete static_cast<CoverWait*> (wait);
}

void pageShown (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto& cover = *static_cast<Cover*> (data);
    if (!gtk_widget_get_visible (cover.area))
        return;
    if (auto* value = webkit_javascript_result_get_js_value (result); value != nullptr && jsc_value_is_string (value))
    {
        auto* text = jsc_value_to_string (value);
        cover.pageSteps = text;
        g_free (text);
    }
    gtk_widget_add_tick_callback (cover.area, coverTick, new CoverWait{&cover}, forgetWait);
}

// The title, and under it a short segment sliding along a line, once the opening has taken a while.
gboolean drawCover (GtkWidget* area, cairo_t* cairo, gpointer data)
{
    namespace opening = ZK::openingCover;
    const auto& cover = *static_cast<const Cover*> (data);
    gdk_cairo_set_source_rgba (cairo, &cover.colour);
    cairo_paint (cairo);
    const auto ms = msSinceOpened (cover);
    if (ms < opening::cueAfterMs)
        return FALSE;
    const auto fill = [cairo] (const opening::Box& box, std::uint32_t argb)
    {
        cairo_set_source_rgb (cairo, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
                              (argb & 0xff) / 255.0);
        cairo_rectangle (cairo, box.x, box.y, box.width, box.height);
        cairo_fill (cairo);
    };
    const auto title = cover.title;
    const auto parts = opening::layout (
        gtk_widget_get_allocated_width (area), gtk_widget_get_allocated_height (area),
        title != nullptr ? cairo_image_surface_get_width (title) : 0,
        title != nullptr ? cairo_image_surface_get_height (title) : 0, ms - opening::cueAfterMs);
    if (title != nullptr)
    {
        cairo_set_source_surface (cairo, title, parts.title.x, parts.title.y);
        cairo_paint (cairo);
    }
    fill (parts.line, opening::lineColour);
    fill (parts.segment, opening::segmentColour);
    return FALSE;
}

// Redraws the cover while its bar moves; ends with the cover.
gboolean animateCover (gpointer data)
{
    const auto& cover = *static_cast<const Cover*> (data);
    if (!gtk_widget_get_visible (cover.area))
        return G_SOURCE_REMOVE;
    gtk_widget_queue_draw (cover.area);
    return G_SOURCE_CONTINUE;
}

gboolean startCoverCue (gpointer data)
{
    gtk_widget_queue_draw (static_cast<Cover*> (data)->area);
    g_timeout_add (ZK::openingCover::frameMs, animateCover, data);
    return G_SOURCE_REMOVE;
}

gboolean decidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // The editor is one page in one window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }
    return FALSE;
}

void loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer cover)
{
    if (event == WEBKIT_LOAD_FINISHED)
    {
        if (cover != nullptr)
            g_timeout_add (coverDeadlineMs, coverDeadline, cover);
        const auto* uri = webkit_web_view_get_uri (view);
        tell (std::string ("loaded ") + (uri != nullptr ? uri : ""));
    }
}

gboolean loadFailed (WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer cover)
{
    if (cover != nullptr)
        removeCover (*static_cast<Cover*> (cover));
    tell (std::string ("failed ") + (error != nullptr ? error->message : "unknown error"));
    return FALSE;
}

// WebKit paints the view from its newest frame, which keeps its size until a frame at the view's new size
// comes: while the window grows, the part past that frame's edge is painted as nothing, black on the
// window, a band at the right and bottom edges at every step of a resize. Painted into a layer of its own
// laid over the page's colour, what it leaves empty shows that colour.
gboolean drawOverBackground (GtkWidget* view, cairo_t* cairo, gpointer colour)
{
    gdk_cairo_set_source_rgba (cairo, static_cast<const GdkRGBA*> (colour));
    cairo_paint (cairo);
    cairo_push_group (cairo);
    GTK_WIDGET_GET_CLASS (view)->draw (view, cairo);
    cairo_pop_group_to_source (cairo);
    cairo_paint (cairo);
    return TRUE; // drawn: WebKit's own handler is not to paint again
}

GdkRGBA colourFrom (const char* hex)
{
    const auto value = std::strtoul (hex, nullptr, 16);
    return GdkRGBA{((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0, 1.0};
}
} // namespace

int main (int argc, char** argv)
{
    const char* userAgent = nullptr;
    const char* background = nullptr;
    const char* titleImage = nullptr;
    gint64 openedUs = 0;
    const char* dataFolder = nullptr;
    const char* cacheFolder = nullptr;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--user-agent") == 0)
            userAgent = argv[i + 1];
        else if (std::strcmp (argv[i], "--background") == 0)
            background = argv[i + 1];
        else if (std::strcmp (argv[i], "--title-image") == 0)
            titleImage = argv[i + 1];
        else if (std::strcmp (argv[i], "--data-dir") == 0)
            dataFolder = argv[i + 1];
        else if (std::strcmp (argv[i], "--cache-dir") == 0)
            cacheFolder = argv[i + 1];
        else if (std::strcmp (argv[i], "--opened-at-us") == 0)
            openedUs = std::strtoll (argv[i + 1], nullptr, 10);
    }

    // WebKit's own processes, started from here, must not hold the host's end open.
    if (fcntl (hostSocket, F_SETFD, FD_CLOEXEC) != 0)
        return 2; // not started by the plug-in
    // A group of its own, so that leaving can end WebKit's processes with it and never touches the host's.
    ownGroup = setpgid (0, 0) == 0 && getpgrp() == getpid();

    // WebKitGTK fails embedded in an X11 window through Wayland.
    gdk_set_allowed_backends ("x11");
    if (!gtk_init_check (nullptr, nullptr))
    {
        tell ("error GTK could not open the display");
        return 3;
    }

    // WebKit's memory monitor in this process reads /proc/meminfo and the cgroup's memory files byte by byte,
    // every second where the cgroup's memory is nearly used (page cache counts): more than all else a page at
    // rest costs, shown or hidden. Its only use is a system-wide low-memory signal to the page's process,
    // which keeps its own memory limit meanwhile; WebKit offers this switch alone for it.
    setenv ("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", 1);
    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (userAgent != nullptr && *userAgent != 0)
        webkit_settings_set_user_agent (settings, userAgent);

    auto* plug = gtk_plug_new (0);
    auto* content = webkit_user_content_manager_new();
    // WebKit's files where the plug-in says (the host's data and cache folders): this process does not get
    // the variables that name them, and would otherwise keep them under HOME.
    auto* files = webkit_website_data_manager_new ("base-data-directory", dataFolder, "base-cache-directory",
                                                   cacheFolder, nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager (files);
    auto* view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                                settings, "user-content-manager", content, nullptr));
    // WebKit keeps painting under the cover, so the page renders and lays out as it would shown.
    auto* overlay = gtk_overlay_new();
    gtk_container_add (GTK_CONTAINER (plug), overlay);
    gtk_container_add (GTK_CONTAINER (overlay), GTK_WIDGET (view));
    Cover* cover = nullptr;
    static Cover theCover;
    if (background != nullptr)
    {
        cover = &theCover;
        cover->colour = colourFrom (background);
        cover->title = titleImage != nullptr ? pictureFrom (titleImage) : nullptr;
        // A start in the future or long gone is no start of this view's.
        const auto now = g_get_monotonic_time();
        cover->openedUs =
            openedUs > 0 && openedUs <= now && now - openedUs < 60 * G_USEC_PER_SEC ? openedUs : now;
        webkit_web_view_set_background_color (view, &cover->colour);
        g_signal_connect (view, "draw", G_CALLBACK (drawOverBackground), &cover->colour);
        cover->view = GTK_WIDGET (view);
        cover->area = gtk_drawing_area_new();
        g_signal_connect (cover->area, "draw", G_CALLBACK (drawCover), cover);
        gtk_overlay_add_overlay (GTK_OVERLAY (overlay), cover->area);
        g_timeout_add (static_cast<guint> (
                           std::max<std::int64_t> (0, ZK::openingCover::cueAfterMs - msSinceOpened (*cover))),
                       startCoverCue, cover);
        webkit_user_content_manager_register_script_message_handler (content, "pageShown");
        g_signal_connect (content, "script-message-received::pageShown", G_CALLBACK (pageShown), cover);
    }

    static ZK::WebViewKeyboard keyboard (plug);
    keyboard.attach (GTK_WIDGET (view), content);
    g_signal_connect (view, "decide-policy", G_CALLBACK (decidePolicy), nullptr);
    g_signal_connect (view, "load-changed", G_CALLBACK (loadChanged), cover);
    g_signal_connect (view, "load-failed", G_CALLBACK (loadFailed), cover);

    // The server's word on whether the window is covered (GDK asks for it on the window for this mask).
    gtk_widget_add_events (plug, GDK_VISIBILITY_NOTIFY_MASK);
    gtk_widget_show_all (plug);
    tell ("window " + std::to_string (static_cast<unsigned long> (gtk_plug_get_id (GTK_PLUG (plug)))));

    g_unix_fd_add (hostSocket, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), hostReadable, view);
    // Closed with a field open, the page ends its entry: the field would show open when the window comes
    // back, with the keyboard wherever the host or the window manager left it.
    static ZK::WindowSeen seen (
        plug, [] (bool isSeen) { tell (isSeen ? "seen 1" : "seen 0"); }, [] { keyboard.windowClosed(); });
    seen.start();
    gtk_main();
    return 0;
}
