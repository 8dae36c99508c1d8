#pragma once

// The tags that patch messages carry to control objects, hashed once for every patcher.

#include "platform/rnbo/RNBO_Types.h"

#include <span>

namespace RNBO::tags
{
constexpr MessageTag valin = tagHash ("valin");
constexpr MessageTag format = tagHash ("format");
constexpr MessageTag listin = tagHash ("listin");
constexpr MessageTag startupbang = tagHash ("startupbang");
constexpr MessageTag mode = tagHash ("mode");
constexpr MessageTag sig = tagHash ("sig");

// The name among `names` whose hash is `tag`, or null (tagToName of a patcher that knows these names).
inline const char* findName (std::span<const char* const> names, MessageTag tag) noexcept
{
    for (const char* name : names)
        if (tagHash (name) == tag)
            return name;
    return nullptr;
}
} // namespace RNBO::tags
