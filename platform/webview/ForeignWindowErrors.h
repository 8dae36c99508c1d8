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

// From the first view on, for as long as the connection stays open, an X error on a window or drawable of
// another client (the web view's process, whose window may vanish at any moment) on that connection is
// dropped; every other error goes to the handler that was in place. The connection's events are handled
// long after a view has gone (JUCE's focus handling asks about whatever window had the focus), so the
// filter stays until the connection closes: call uncover just before. A handler installed after ours
// stays then, and ours, which it may call, stays loaded with the module it is in. Call cover at every
// view: a filter that a host put out by putting back the handler it had saved before ours goes back in
// front; one under a handler installed after it stays there (that handler may pass errors on to ours).
// Message thread.
void cover (const Xlib& xlib, ::Display* display);
void uncover (const Xlib& xlib);

} // namespace ZK::foreignWindowErrors
