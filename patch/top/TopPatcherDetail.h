#pragma once

// Tables and small helpers shared by the top patcher's source files (internal to them).

#include "platform/rnbo/RNBO_Types.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace RNBO::topdetail
{
// Patch names of the number boxes, in the order of the Box enumeration.
inline constexpr std::array<const char*, 31> boxNames{
    "number_obj-5",   "number_obj-6",   "number_obj-13",  "number_obj-18",  "number_obj-19",
    "number_obj-22",  "number_obj-26",  "number_obj-30",  "number_obj-32",  "number_obj-34",
    "number_obj-56",  "number_obj-66",  "number_obj-70",  "number_obj-72",  "number_obj-74",
    "number_obj-85",  "number_obj-127", "number_obj-136", "number_obj-137", "number_obj-143",
    "number_obj-144", "number_obj-148", "number_obj-153", "number_obj-166", "number_obj-175",
    "number_obj-176", "number_obj-219", "number_obj-223", "number_obj-230", "number_obj-264",
    "number_obj-266"};

// The boxes that truncate (format 0); every other top-level box keeps doubles.
inline bool truncatingBox (std::string_view name) noexcept
{
    for (const char* t : {"number_obj-18", "number_obj-34", "number_obj-70", "number_obj-85",
                          "number_obj-166", "number_obj-264", "number_obj-266"})
        if (name == t)
            return true;
    return false;
}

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
