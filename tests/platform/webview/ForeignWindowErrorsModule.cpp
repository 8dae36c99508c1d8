// The X error filter alone in a module a test can load and unload, as a host loads and unloads the
// plug-in; built without unique symbols, which would keep any module loaded for good. The test gives the
// call that swaps the process's handler (Xlib's, or one that lets an error in while it swaps).
#include "platform/webview/ForeignWindowErrors.h"

namespace
{
void noSync (::Display*, Bool) {}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void
twvCover (XErrorHandler (*setErrorHandler) (XErrorHandler))
{
    ZK::foreignWindowErrors::cover ({noSync, setErrorHandler}, nullptr);
}

extern "C" __attribute__ ((visibility ("default"))) void
twvUncover (XErrorHandler (*setErrorHandler) (XErrorHandler))
{
    ZK::foreignWindowErrors::uncover ({noSync, setErrorHandler});
}
