#pragma once

// What the tests of the web view program's X pieces share. GTK's main thread only.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace twv_test
{

// Starts GTK without its accessibility bridge, which these tests do not use: it connects to the
// accessibility bus as GTK starts and never frees that connection, which the leak checker reports at exit.
// False without an X display.
inline bool startGtk()
{
    g_setenv ("NO_AT_BRIDGE", "1", TRUE);
    return gtk_init_check (nullptr, nullptr);
}

// Runs what GTK has been sent meanwhile: the server has handled every request when XSync returns, and the
// events they caused wait in the connection's queue.
inline void handleEvents (Display* display)
{
    XSync (display, False);
    while (g_main_context_iteration (nullptr, FALSE))
    {
    }
}

} // namespace twv_test
