#pragma once

#include "patch/PatchSupport.h"
#include "patch/objects/ProcessSpec.h"

#include <cmath>

namespace RNBO
{

// One-pole low-pass y = a0 x + (1 - a0) y[-1]; the exp is taken only when the frequency changes.
//
// Threads: prepare on the preparing thread; reset and process on the audio thread. Nothing allocates.
class OnePole
{
public:
    // Takes the rate and clears the filter.
    void prepare (const ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        reset();
    }

    void reset() noexcept
    {
        needsUpdate = true;
        last = 0.0;
        a0 = 0.0;
        b1 = 0.0;
    }

    // One sample.
    double process (double x, double frequency) noexcept
    {
        if (frequency != lastFrequency || needsUpdate)
        {
            const double a = 1.0 - std::exp (frequency * -twoPi / sampleRate);
            // Limited so that even 0 Hz lets a trace through; a NaN frequency takes the lower limit.
            a0 = a > 0.99999 ? 0.99999 : (a >= 0.00001 ? a : 0.00001);
            b1 = 1.0 - a0;
            lastFrequency = frequency;
            needsUpdate = false;
        }
        last = a0 * x + b1 * last;
        return last;
    }

    // in and out may be the same buffer.
    void process (const double* in, double frequency, double* out, int n) noexcept
    {
        if (n <= 0)
            return;
        out[0] = process (in[0], frequency);
        // The coefficients hold after the first sample. Kept in locals: a store to out may alias the
        // state, which would otherwise be reloaded on every sample of the feedback path.
        const double a = a0, b = b1;
        double y = last;
        for (int i = 1; i < n; ++i)
        {
            y = a * in[i] + b * y;
            out[i] = y;
        }
        last = y;
    }

private:
    double sampleRate = 44100.0;
    double lastFrequency = 0.0;
    bool needsUpdate = true;
    double a0 = 0.0;
    double b1 = 0.0;
    double last = 0.0;
};

} // namespace RNBO
