#pragma once

#include "patch/objects/OnePole.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// Stereo one-pole low-pass whose cutoff is a signal (third input, Hz), divided by CutoffDivisor first.
// It darkens the input pair before the reverb core: "Damp~[1]" (divisor 1) feeds the blur diffuser,
// "Damp~" (divisor 1.8) feeds the core's second room. The coefficient is recomputed only when the
// cutoff changes from one sample to the next.
//
// Threads: as ChildPatcher. A prepare at a new rate or block size (or forced) starts from silence.
template <double CutoffDivisor> class Damping : public ChildPatcher
{
public:
    enum In : Index
    {
        Left,
        Right,
        Cutoff,
        inCount
    };

    explicit Damping (const char* name) noexcept : ChildPatcher (name, {2, 1, 2}) {}

protected:
    void initializeMembers() override
    {
        for (auto& channel : channels)
            channel.prepare (processSpec());
    }

    void setupObjectsForRate() override
    {
        for (auto& channel : channels)
            channel.prepare (processSpec());
    }

    // Signal work alone: a rest leaves it as it stands.
    void restObjects (Index) noexcept override {}
    // Both channels per sample, so an output may share a buffer with any input.
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (Index i = 0; i < n; ++i)
        {
            const double cutoff = in[Cutoff][i] / CutoffDivisor;
            const double left = channels[0].process (in[Left][i], cutoff);
            const double right = channels[1].process (in[Right][i], cutoff);
            out[0][i] = left;
            out[1][i] = right;
        }
    }

private:
    std::array<OnePole, 2> channels;
};

} // namespace RNBO
