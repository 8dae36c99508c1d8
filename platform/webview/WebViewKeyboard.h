#pragma once

// The X keyboard for the editor's page in the web view program. The page holds it exactly while one of
// its text fields is open for typing: it posts "take" when a field opens and "give" when the entry ends,
// and keys typed meanwhile must never reach the host. Otherwise the keyboard stays with the host's
// window, whose shortcuts (the space bar's transport) the user expects to keep after a plain click in
// the page. GTK's main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace ZK::webViewKeyboard
{

// Answers the page's "keyboard" messages for the plug's window and notes the presses in the view. Call
// once, before the plug is realised.
void attach (GtkWidget* plug, GtkWidget* view, WebKitUserContentManager* content);

} // namespace ZK::webViewKeyboard
