#include "platform/rnbo/RNBO_List.h"

#include <cstdio>

namespace RNBO::detail
{

void printOnce (std::atomic<bool>& flag, const char* text) noexcept
{
    // exchange makes "first time" exact even when two threads hit it together.
    if (!flag.exchange (true))
        std::printf ("%s\n", text);
}

std::atomic<bool>& listIndexWarningFlag() noexcept
{
    static std::atomic<bool> printed{false};
    return printed;
}

std::atomic<bool>& listShiftWarningFlag() noexcept
{
    static std::atomic<bool> printed{false};
    return printed;
}

} // namespace RNBO::detail
