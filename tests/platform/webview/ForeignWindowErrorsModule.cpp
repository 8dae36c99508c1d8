// The X error filter alone in a module a test can load and unload, as a host loads and unloads the
// plug-in; built without unique symbols, which would keep any module loaded for good.
#include "platform/webview/ForeignWindowErrors.h"

namespace
{
void noSync (::Display*, Bool) {}

const ZK::foreignWindowErrors::Xlib xlib{noSync, XSetErrorHandler};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void twvCover()
{
    ZK::foreignWindowErrors::cover (xlib, nullptr);
}

extern "C" __attribute__ ((visibility ("default"))) void twvUncover()
{
    ZK::foreignWindowErrors::uncover (xlib);
}
