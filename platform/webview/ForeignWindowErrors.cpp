#include "platform/webview/ForeignWindowErrors.h"

#include <atomic>
#include <dlfcn.h>
#include <sched.h>
#include <xcb/xcb.h>

namespace ZK::foreignWindowErrors
{
// Xlib reports every error through the one handler of the process, the host's (whose default ends the
// process). Once a view has started, one of ours stands in front of it: an error saying that a window or
// drawable of another client does not exist, on the plug-in's connection, is dropped. The web view's
// process owns the window embedded here, and when that process dies its window goes with it at any
// moment; JUCE still works on it in callbacks queued before (finding its size, moving it, sending it
// focus), and its focus handling asks the server about the window that has the focus, one round trip
// after learning which it is, while a view is being closed and after it has gone. Every other error, on
// any connection, goes to the handler that was in place, unchanged. Installed and removed on the message
// thread; called on any thread holding the display's lock, so it makes no request.
namespace
{
std::atomic<::Display*> ownDisplay{nullptr}; // none: nothing is dropped
XID ownBase = 0, ownMask = 0; // the ids this connection makes: ownBase | (n & ownMask); mask 0 when unknown
// The handler ours passes errors on to. Xlib hands it over only as ours goes in, so an error on another
// thread can reach ours before it is known: null until then, and again while ours is put back in front.
std::atomic<XErrorHandler> previous{nullptr};
// Where an error that reached ours while it was put back in front goes: the handler that stood in front
// of ours then, which goes back in front (null when ours was in front or right above `previous`).
std::atomic<XErrorHandler> displaced{nullptr};
bool installed = false; // ours is in the chain: in front, or under a handler that went in after it

// Waits out the few instructions between ours going in and cover storing what it replaced: the installing
// thread holds no lock meanwhile, so the wait ends.
XErrorHandler passOnTo()
{
    auto next = previous.load (std::memory_order_acquire);
    if (next != nullptr)
        return next;
    do
    {
        sched_yield();
        next = previous.load (std::memory_order_acquire);
    } while (next == nullptr);
    const auto front = displaced.load (std::memory_order_acquire);
    return front != nullptr ? front : next;
}

int handle (::Display* display, XErrorEvent* error)
{
    if (display != nullptr && display == ownDisplay.load() && ownMask != 0 &&
        (error->error_code == BadWindow || error->error_code == BadDrawable) &&
        (error->resourceid & ~ownMask) != ownBase)
        return 0;
    return passOnTo() (display, error);
}

// Where the server lets this connection make ids, from the connection's setup (through XCB, which Xlib
// runs on); the mask stays 0 where that cannot be found, and then nothing is dropped.
void findOwnIds (::Display* display)
{
    static auto* const xlibXcb = dlopen ("libX11-xcb.so.1", RTLD_NOW | RTLD_LOCAL);
    static auto* const xcb = dlopen ("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xlibXcb == nullptr || xcb == nullptr)
        return;
    auto* connectionOf =
        reinterpret_cast<xcb_connection_t* (*)(::Display*)> (dlsym (xlibXcb, "XGetXCBConnection"));
    auto* setupOf =
        reinterpret_cast<const xcb_setup_t* (*)(xcb_connection_t*)> (dlsym (xcb, "xcb_get_setup"));
    if (connectionOf == nullptr || setupOf == nullptr)
        return;
    auto* connection = connectionOf (display);
    const auto* setup = connection != nullptr ? setupOf (connection) : nullptr;
    if (setup == nullptr || setup->resource_id_mask == 0)
        return;
    ownBase = setup->resource_id_base;
    ownMask = setup->resource_id_mask;
}

// Marks the module that holds this code never to be unloaded (a program's own file is never unloaded
// anyway).
void keepThisModuleLoaded()
{
    Dl_info info{};
    if (dladdr (reinterpret_cast<const void*> (&handle), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

void cover (const Xlib& xlib, ::Display* display)
{
    if (display != ownDisplay.load())
    {
        ownDisplay = nullptr;
        ownBase = ownMask = 0;
        if (display != nullptr)
            findOwnIds (display);
        ownDisplay = display;
    }
    // Until what ours replaces is known, an error that reaches ours waits (passOnTo).
    const auto before = previous.exchange (nullptr, std::memory_order_acq_rel);
    const auto replaced = xlib.setErrorHandler (handle);
    auto below = before;
    XErrorHandler front = nullptr;
    if (!installed)
    {
        if (replaced != handle)
            below = replaced;
        installed = true;
    }
    // Another handler went in after ours and may pass errors on to ours: ours in front of it would pass
    // them back to it without end. It goes back in front, and ours stays under it. (Otherwise ours is
    // back in front, or still there, or was put out by a host that put back the handler it had saved
    // before ours, the one ours passes on to: ours is in front now, passing on as before.) An error that
    // reached ours meanwhile goes to that handler, as it would have without the swap; one that it passed
    // on to ours in that moment meets it twice, which is better than skipping it.
    else if (replaced != handle && replaced != before)
    {
        xlib.setErrorHandler (replaced);
        front = replaced;
    }
    displaced.store (front, std::memory_order_release);
    previous.store (below, std::memory_order_release);
}

void uncover (const Xlib& xlib)
{
    if (!installed)
        return;
    if (auto* display = ownDisplay.load(); display != nullptr)
        xlib.sync (display, False); // the errors of the last requests come in with the replies
    ownDisplay = nullptr;
    const auto current = xlib.setErrorHandler (previous.load());
    // Ours was in front, or already put out by the handler it passes on to going back in front.
    if (current == handle || current == previous.load())
    {
        installed = false;
        return;
    }
    // Someone else's handler went in after ours and may pass errors on to ours: it stays, and ours
    // passes everything on from now on. Ours must then outlive the host's unloading of this module.
    xlib.setErrorHandler (current);
    keepThisModuleLoaded();
}

} // namespace ZK::foreignWindowErrors
