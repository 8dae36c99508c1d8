#pragma once

// "Mix~": equal-power crossfade of the dry pair against the wet pair by the amount signal.
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

class Mix : public ChildPatcher
{
public:
    enum In : Index
    {
        DryLeft,
        DryRight,
        WetLeft,
        WetRight,
        Amount, // 0 dry .. 1 wet, limited
        inCount
    };

    explicit Mix (const char* name) noexcept : ChildPatcher (name, {inCount, 0, 2}) {}

    // Gain of one side at position t: a quarter cosine inside (-1, 1), nothing outside.
    static double equalPowerGain (double t) noexcept
    {
        return t > -1.0 && t < 1.0 ? std::cos (t * 1.5707963267948966) : 0.0;
    }

protected:
    // Signal work alone: a rest leaves it as it stands.
    void restObjects (Index) noexcept override {}
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (Index channel : {Index{1}, Index{0}})
        {
            const SampleValue* dry = in[DryLeft + channel];
            const SampleValue* wet = in[WetLeft + channel];
            SampleValue* result = out[channel];
            // Each gain costs a cosine: worked out again only when the amount moves.
            double lastX = -1.0, dryGain = 0.0, wetGain = 0.0;
            for (Index i = 0; i < n; ++i)
            {
                const double x = std::clamp (in[Amount][i], 0.0, 1.0);
                if (x != lastX)
                {
                    lastX = x;
                    dryGain = equalPowerGain (x);
                    wetGain = equalPowerGain (x - 1.0);
                }
                result[i] = dryGain * dry[i] + wetGain * wet[i];
            }
        }
    }
};

} // namespace RNBO
