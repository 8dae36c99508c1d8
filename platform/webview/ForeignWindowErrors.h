#pragma once

#include <X11/Xlib.h>

namespace ZK::foreignWindowErrors
{

// The Xlib calls used, as the caller has them (JUCE loads Xlib at run time).
struct Xlib
{
    void (*sync) (::Display*, Bool);
    XErrorHandler (*setErrorHandler) (XErrorHandler);
};

// While a view lives, an X error on a window or drawable of another client (the web view's process,
// whose window may vanish at any moment), on the view's connection, is dropped; every other error goes to
// the handler that was in place. A handler installed after ours stays when the last view ends, and ours,
// which it may call, then stays loaded with the module it is in. Message thread.
void viewStarts (const Xlib& xlib, ::Display* display);
void viewEnds (const Xlib& xlib);

} // namespace ZK::foreignWindowErrors
