#pragma once

// The tags that patch messages carry to control objects, hashed once for every patcher.

#include "platform/rnbo/RNBO_Types.h"

namespace RNBO::tags
{
constexpr MessageTag valin = tagHash ("valin");
constexpr MessageTag format = tagHash ("format");
constexpr MessageTag listin = tagHash ("listin");
constexpr MessageTag startupbang = tagHash ("startupbang");
} // namespace RNBO::tags
