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
// The end of the stream (the plug-in closed its end, or its host died) ends this program at once.
//
// Arguments: [--user-agent TEXT] [--background RRGGBB]

#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtkx.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
constexpr int hostSocket = 3;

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
            _exit (0); // the host is gone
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
    char chunk[4096];
    for (;;)
    {
        const auto n = recv (hostSocket, chunk, sizeof (chunk), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0)
            _exit (0); // end of the stream: the plug-in closed the view or its host has gone
        received.append (chunk, static_cast<size_t> (n));
    }
    for (auto end = received.find ('\n'); end != std::string::npos; end = received.find ('\n'))
    {
        const auto line = received.substr (0, end);
        received.erase (0, end + 1);
        obey (static_cast<WebKitWebView*> (view), line);
    }
    return G_SOURCE_CONTINUE;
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

void loadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED)
    {
        const auto* uri = webkit_web_view_get_uri (view);
        tell (std::string ("loaded ") + (uri != nullptr ? uri : ""));
    }
}

gboolean loadFailed (WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer)
{
    tell (std::string ("failed ") + (error != nullptr ? error->message : "unknown error"));
    return FALSE;
}

// Until WebKit has painted the page once, its widget draws nothing over what GTK cleared its window to,
// which shows black; the page's background colour goes under it instead.
gboolean drawBackground (GtkWidget*, cairo_t* cairo, gpointer colour)
{
    gdk_cairo_set_source_rgba (cairo, static_cast<const GdkRGBA*> (colour));
    cairo_paint (cairo);
    return FALSE; // WebKit draws on top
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
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--user-agent") == 0)
            userAgent = argv[i + 1];
        else if (std::strcmp (argv[i], "--background") == 0)
            background = argv[i + 1];
    }

    // WebKit's own processes, started from here, must not hold the host's end open.
    if (fcntl (hostSocket, F_SETFD, FD_CLOEXEC) != 0)
        return 2; // not started by the plug-in

    // WebKitGTK fails embedded in an X11 window through Wayland.
    gdk_set_allowed_backends ("x11");
    if (!gtk_init_check (nullptr, nullptr))
    {
        tell ("error GTK could not open the display");
        return 3;
    }

    auto* settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (userAgent != nullptr && *userAgent != 0)
        webkit_settings_set_user_agent (settings, userAgent);

    auto* plug = gtk_plug_new (0);
    auto* view = WEBKIT_WEB_VIEW (webkit_web_view_new_with_settings (settings));
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));
    static GdkRGBA colour{};
    if (background != nullptr)
    {
        colour = colourFrom (background);
        webkit_web_view_set_background_color (view, &colour);
        g_signal_connect (view, "draw", G_CALLBACK (drawBackground), &colour);
    }

    g_signal_connect (view, "decide-policy", G_CALLBACK (decidePolicy), nullptr);
    g_signal_connect (view, "load-changed", G_CALLBACK (loadChanged), nullptr);
    g_signal_connect (view, "load-failed", G_CALLBACK (loadFailed), nullptr);

    gtk_widget_show_all (plug);
    tell ("window " + std::to_string (static_cast<unsigned long> (gtk_plug_get_id (GTK_PLUG (plug)))));

    g_unix_fd_add (hostSocket, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), hostReadable, view);
    gtk_main();
    return 0;
}
