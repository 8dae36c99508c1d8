#pragma once

// "p_obj-293", the reverb core: four channel inputs (gated Blur~ and Damp~ pairs) and six control
// signals; eight outputs to the three gain matrices.
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"
#include "patch/objects/ListObjects.h"

#include <array>

namespace RNBO
{

class ReverbCore : public ChildPatcher
{
public:
    enum In : Index
    {
        BlurLeft,
        BlurRight,
        DampLeft,
        DampRight,
        Size,
        CombDelayFactor,
        Decay,
        DampingCutoff,
        ModulationDepth,
        SizeLimit,
        inCount
    };
    static constexpr Index outCount = 8;

    // "p_obj-287" and "p_obj-288": scaled-sum networks whose five gain operands D-room1to2_debug writes.
    class ScaledSumNetwork : public TimedObject
    {
    public:
        explicit ScaledSumNetwork (ChildPatcher& owner) : TimedObject (owner)
        {
            keptList.reserve (typicalLength);
        }
        void initializeMembers() override
        {
            gains = {};
            settings = {};
            keptList.clear();
        }
        std::array<double, 5> gains{};
        std::array<double, 4> settings{};
        list keptList;
    };

    explicit ReverbCore (const char* name) noexcept : ChildPatcher (name, {4, 6, outCount}) {}

    // Silent until the reverb core is built: its noise generators are seeded here.
    void setupObjects() override {}
    // Silent until the reverb core is built: its comb and delay memory allocates here.
    void allocateBuffers() override {}

    ScaledSumNetwork p_obj_287{*this};
    ScaledSumNetwork p_obj_288{*this};
    // Silent until the reverb core is built.
};

} // namespace RNBO
