#pragma once

#include "patch/PatchRandom.h"

namespace RNBO
{

// Random source: each trigger draws one value from 0 to its range (inclusive) from a xoshiro256+
// generator of its own, independent of the patch's shared state.
//
// Threads: seedAtSetup on the thread that sets the patch up (it draws from the shared state, which
// locks); seed, setRange and draw on the audio thread, allocation-free.
class RandomSource
{
public:
    explicit RandomSource (double range = 1.0) noexcept : rangeValue (range) {}

    // The patch's set-up seeding: voice number + processor clock ticks + 10000 x one shared draw.
    void seedAtSetup (double voiceNumber)
    {
        seed (voiceNumber + static_cast<double> (processorClockTicks()) + 10000.0 * xoshiroNext());
    }

    void seed (double seedValue) noexcept { xoshiroSeed (seedValue, state); }

    void setRange (double range) noexcept { rangeValue = range; }
    double range() const noexcept { return rangeValue; }

    // range x |((s0 + s3) >> 11) x 2^-52 - 1| from the words as they stand, then one generator step.
    double draw() noexcept
    {
        const double unit = xoshiroSigned (xoshiroStep (state));
        return rangeValue * (unit < 0.0 ? -unit : unit);
    }

private:
    XoshiroState state{};
    double rangeValue;
};

} // namespace RNBO
