#pragma once

// Tables and small helpers shared by the top patcher's source files (internal to them).

#include "platform/rnbo/RNBO_Types.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace RNBO::topdetail
{
// The loadbang whose bang, once set-up is done, sets the smoothing ramps' lengths.
inline constexpr const char* startupBangName = "loadbang_obj-60";

// A one-value list inlet argument, without touching the heap (setters run on the audio thread).
struct Single
{
    double value;
    std::span<const double> span() const noexcept { return {&value, 1}; }
};
} // namespace RNBO::topdetail
