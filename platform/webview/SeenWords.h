#pragma once

#include <optional>
#include <utility>

namespace ZK
{

// What the web view's program's words on whether its page is seen ("seen 0", "seen 1") tell the view's
// owner: each change, and the first word whatever it says. A window already on the screen when the program
// first looks says "seen 1", which, taken as no change from the default, the owner would never hear.
// Message thread.
class SeenWords
{
public:
    // The word `seen` came: it, when the owner is to hear it; nothing otherwise.
    std::optional<bool> heard (bool seen) noexcept
    {
        const bool first = !std::exchange (anyHeard, true);
        if (seen == std::exchange (current, seen) && !first)
            return std::nullopt;
        return seen;
    }

    // True until the program says otherwise.
    bool isSeen() const noexcept { return current; }

private:
    bool current = true;
    bool anyHeard = false;
};

} // namespace ZK
