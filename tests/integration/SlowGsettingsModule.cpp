// Preloaded into a host (LD_PRELOAD), and so into every program the host starts with its environment: in
// gsettings it holds up the start by 700 ms, as a busy machine does. JUCE waits 200 ms for the gsettings
// it asks for the desktop's settings, and then leaves it.
#include <chrono>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace
{
__attribute__ ((constructor)) void holdUpGsettings()
{
    char path[4096];
    const auto length = readlink ("/proc/self/exe", path, sizeof (path));
    if (length > 0 && std::string_view (path, static_cast<size_t> (length)).ends_with ("/gsettings"))
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
}
} // namespace
