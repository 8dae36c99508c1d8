// A GTK module that does nothing but leave a file beside itself when it is loaded ("<its path>.loaded"):
// the witness that a settings.ini naming it reached a process.
#include <dlfcn.h>
#include <fstream>
#include <string>

namespace
{
__attribute__ ((constructor)) void markLoaded()
{
    Dl_info info{};
    if (dladdr (reinterpret_cast<const void*> (&markLoaded), &info) != 0 && info.dli_fname != nullptr)
        std::ofstream (std::string (info.dli_fname) + ".loaded") << "loaded\n";
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void gtk_module_init (int*, char***) {}
