#pragma once

#include "patch/PatchRandom.h"

namespace RNBO
{

// Slow random modulation: white noise from a xoshiro256+ generator of its own, smoothed by a two-pole
// low-pass with both poles at one radius. The radius is per sample, so the corner moves with the rate.
//
// Threads: seedAtSetup on the thread that sets the patch up (it draws from the shared state, which
// locks); process on the audio thread, allocation-free. reset on the preparing thread. Nothing depends on
// the rate, so there is nothing to prepare.
class SmoothedNoise
{
public:
    explicit SmoothedNoise (double poleRadius) noexcept
        : r (poleRadius), gain (1.0 - 2.0 * poleRadius + poleRadius * poleRadius)
    {
    }

    // The patch's set-up seeding (the clock reading plus 10000 x one shared draw; voice index 0).
    void seedAtSetup() { seedPatchGenerator (0.0, state); }
    void seed (double seedValue) noexcept { xoshiroSeed (seedValue, state); }

    // Generator words and smoothing history back to 0, as after the owner's initialise.
    void reset() noexcept
    {
        state = {};
        y1 = y2 = 0.0;
    }

    // n values of each source gone by unheard: each generator and filter where n calls of its process
    // leave them. Sources passed together run interleaved, each waiting only on its own last value.
    template <typename... Sources> static void advance (int n, Sources&... sources) noexcept
    {
        for (int i = 0; i < n; ++i)
            (sources.process(), ...);
    }

    // One white value in [-1, 1) from the words as they stand, one generator step, one filter step.
    double process() noexcept
    {
        const double white = xoshiroSigned (xoshiroStep (state));
        const double y = gain * white + 2.0 * r * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    XoshiroState state{};
    double r;
    double gain;
    double y1 = 0.0, y2 = 0.0;
};

} // namespace RNBO
