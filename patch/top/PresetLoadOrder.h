#pragma once

// The order in which a loaded patch preset reaches the parameter setters. D-Sphere_debug comes first
// so that the Sphere gate is set before either Sphere parameter arrives; Amount comes last.

#include "patch/top/PatchParameters.h"

#include <array>

namespace RNBO
{

inline constexpr std::array<ParameterIndex, param::count> presetLoadOrder{
    param::D_Sphere_debug,    param::Bypass,        param::Azimuth,          param::Lowcut_Std,
    param::Highcut_Std,       param::Mid_freq_Std,  param::Elevation,        param::Mid_gain_Std,
    param::D_room1to2_debug,  param::D_ZUB_C_debug, param::D_ZUB_B_debug,    param::D_ZUB_A_debug,
    param::D_room2_debug,     param::D_room1_debug, param::Volume,           param::Width,
    param::D_Crosstalk_debug, param::D_ZUB_debug,   param::D_countour_debug, param::Predelay_Std,
    param::Sphere_Std,        param::Sphere_Lite,   param::Mod_Std,          param::Size_Std,
    param::Contour_Std,       param::Decay,         param::Style_Std,        param::Amount,
};

// True when the order names every parameter exactly once. An entry left out of the list above leaves a
// slot at 0 (Sphere_Std's index), which then stands twice: either way the build stops here.
constexpr bool namesEveryParameterOnce (const std::array<ParameterIndex, param::count>& order)
{
    std::array<int, param::count> seen{};
    for (const ParameterIndex index : order)
    {
        if (index < 0 || index >= param::count || seen[static_cast<std::size_t> (index)]++ != 0)
            return false;
    }
    return true;
}
static_assert (namesEveryParameterOnce (presetLoadOrder),
               "presetLoadOrder must name every patch parameter exactly once");

} // namespace RNBO
