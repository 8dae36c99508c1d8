#pragma once

#include <cmath>

namespace RNBO
{

// One-pole low-pass inside a feedback loop: z = k (z - u) + u with k = exp(-2 pi |f| / rate) in 0 to 1.
// Unlike OnePole it has no floor on its coefficient, so a very high cut-off passes the signal exactly.
// The exp is taken only when the cut-off or the rate changes.
//
// Threads: reset on the preparing thread; process on the audio thread. Nothing allocates. The rate
// comes with each sample, so there is nothing to prepare.
class LoopDamping
{
public:
    void reset() noexcept
    {
        z = 0.0;
        lastCutoff = 0.0;
        lastRate = -1.0;
    }

    double process (double u, double cutoff, double sampleRate) noexcept
    {
        if (cutoff != lastCutoff || sampleRate != lastRate)
        {
            k = coefficient (cutoff, sampleRate);
            lastCutoff = cutoff;
            lastRate = sampleRate;
        }
        z = k * (z - u) + u;
        return z;
    }

    // 1 at a rate of 0 (the state holds); a NaN cut-off counts as an open filter (k = 0).
    static double coefficient (double cutoff, double sampleRate) noexcept
    {
        if (sampleRate == 0.0)
            return 1.0;
        const double k = std::exp (-6.283185307179586 * std::fabs (cutoff) / sampleRate);
        return k > 1.0 ? 1.0 : (k > 0.0 ? k : 0.0);
    }

    double state() const noexcept { return z; }

private:
    double z = 0.0;
    double k = 0.0;
    double lastCutoff = 0.0;
    double lastRate = -1.0;
};

} // namespace RNBO
