#pragma once

// Maps MIDI control changes onto patch parameters: seventeen fixed blocks, each matching a channel
// and a controller and scaling the 7-bit data into a normalised parameter value. Pure: any thread.
// The plug-in hands the patch no MIDI, so only the patch's own event handler and tests use it.

#include "patch/top/PatchParameters.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace RNBO
{

struct ControllerChange
{
    ParameterIndex index;
    ParameterValue value; // in the parameter's units, ready for its setter
};

class MidiControllerMap
{
public:
    // Not exactly 1/127: data 127 gives 0.999999999996.
    static constexpr double dataScale = 0.007874015748;
    static constexpr int anyChannel = -1;

    struct Block
    {
        int channel; // 1 to 16, or anyChannel
        int controller;
        ParameterIndex parameter;
    };

    // In the order in which an event is tested; one event may match two blocks (controllers 1 and 3).
    static constexpr std::array<Block, 17> blocks{{
        {anyChannel, 3, param::Bypass},
        {anyChannel, 9, param::Azimuth},
        {anyChannel, 6, param::Predelay_Std},
        {anyChannel, 12, param::Lowcut_Std},
        {anyChannel, 13, param::Highcut_Std},
        {anyChannel, 14, param::Mid_freq_Std},
        {anyChannel, 10, param::Elevation},
        {anyChannel, 7, param::Amount},
        {anyChannel, 15, param::Mid_gain_Std},
        {anyChannel, 8, param::Volume},
        {anyChannel, 11, param::Width},
        {anyChannel, 4, param::Decay},
        {anyChannel, 1, param::Sphere_Std},
        {anyChannel, 1, param::Sphere_Lite},
        {anyChannel, 3, param::Size_Std},
        {anyChannel, 5, param::Style_Std},
        {anyChannel, 2, param::Contour_Std},
    }};

    // The parameter changes one event causes, in block order. At most one per block.
    struct Changes
    {
        std::array<ControllerChange, blocks.size()> items{};
        std::size_t count = 0;

        const ControllerChange* begin() const noexcept { return items.data(); }
        const ControllerChange* end() const noexcept { return items.data() + count; }
        std::size_t size() const noexcept { return count; }
    };

    // Anything but a complete three-byte control change gives no change; shorter events are never
    // read beyond their end.
    static Changes map (std::span<const std::uint8_t> event) noexcept;
};

} // namespace RNBO
