/*
 * Turns one MIDI control change into the parameter changes it triggers, testing every block in
 * table order and scaling the data byte.
 */
#include "patch/top/MidiControllerMap.h"

namespace RNBO
{

MidiControllerMap::Changes MidiControllerMap::map (std::span<const std::uint8_t> event) noexcept
{
    Changes changes;
    if (event.size() < 3 || (event[0] & 0xF0) != 0xB0)
        return changes;

    const int channel = (event[0] & 0x0F) + 1;
    const int controller = event[1];
    // Data 64 gives 64 × 0.007874015748 ≈ 0.504, then converted to the parameter's units.
    const double normalised = event[2] * dataScale;
    for (const auto& block : blocks)
    {
        if (block.channel != anyChannel && block.channel != channel)
            continue;
        if (block.controller != controller)
            continue;
        changes.items[changes.count++] = {block.parameter,
                                          fromNormalisedPatchParameter (block.parameter, normalised)};
    }
    return changes;
}

} // namespace RNBO
