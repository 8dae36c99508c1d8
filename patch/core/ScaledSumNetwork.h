#pragma once

#include "patch/objects/ListObjects.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// "p_obj-287" and "p_obj-288": the cross-feed from one diffusion network of the reverb core into the
// recirculating networks. out1 = 0.7 G3 in3, out2 = 0.7 G1 in1 + 0.7 G2 in2, out3 = 0.7 G4 in4; the
// gains are the room-1-to-2 switch, which the top patcher writes (0 after initialise).
//
// Threads: as ChildPatcher; the top patcher writes the members on the audio thread after re-timing.
class ScaledSumNetwork : public ChildPatcher
{
public:
    explicit ScaledSumNetwork (const char* name) : ChildPatcher (name, {4, 0, 3})
    {
        keptList.reserve (typicalLength);
    }

    std::array<double, 4> gains{}; // G1 to G4
    // Kept copies of the top patcher's list sender; they do not change the signal.
    std::array<double, 4> settings{};
    list keptList;

protected:
    void initializeMembers() override
    {
        gains = {};
        settings = {};
        keptList.clear();
    }

    // Signal work alone: a rest leaves it as it stands.
    void restObjects (Index) noexcept override {}
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (Index i = 0; i < n; ++i)
        {
            const double x1 = in[0][i], x2 = in[1][i], x3 = in[2][i], x4 = in[3][i];
            out[0][i] = 0.7 * (gains[2] * x3);
            out[1][i] = 0.7 * (gains[0] * x1) + 0.7 * (gains[1] * x2);
            out[2][i] = 0.7 * (gains[3] * x4);
        }
    }
};

} // namespace RNBO
