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

// Start-up order values of the parameters; the re-sends run in ascending order of these.
inline constexpr std::uint64_t lastOrder =
    static_cast<std::uint64_t> (static_cast<std::int64_t> (-2147483647));
inline constexpr std::array<std::pair<ParameterIndex, std::uint64_t>, 27> parameterStartupOrder{{
    {0, 3},  {2, 3},  {3, 4},  {4, 4},  {5, 3},  {6, 3},  {7, 6},  {8, 0},          {9, 0},
    {10, 0}, {11, 0}, {12, 3}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0},         {18, 0},
    {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}, {25, 0}, {26, lastOrder}, {27, 0},
}};

// A one-value list inlet argument, without touching the heap (setters run on the audio thread).
struct Single
{
    double value;
    std::span<const double> span() const noexcept { return {&value, 1}; }
};
} // namespace RNBO::topdetail
