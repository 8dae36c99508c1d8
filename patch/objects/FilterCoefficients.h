#pragma once

#include "patch/objects/Biquad.h"

namespace RNBO
{

// Turns a frequency, a linear gain, a Q and a filter type into biquad coefficients (the audio-cookbook
// designs, normalised). Only a frequency input recomputes; gain, Q and type only store.
//
// Threads: the audio thread (messages and parameter changes); nothing allocates.
class FilterCoefficients
{
public:
    enum Type
    {
        lowPass = 0,
        highPass,
        bandPass,
        bandStop,
        peak,
        lowShelf,
        highShelf,
        resonantBandPass,
        allPass,
        lowPassGain,
        highPassGain,
        bandPassGain,
        bandStopGain,
        resonantBandPassGain,
        allPassGain,
        off,
        typeCount
    };

    // countdownReload > 0 makes the object skip that many frequency inputs after each recompute;
    // every instance of the patch uses -1 (recompute at every change).
    explicit FilterCoefficients (int type = off, double frequency = 1000.0, int countdownReload = -1) noexcept
        : freq (frequency), filterType (type), reload (countdownReload)
    {
    }

    void setGain (double g) noexcept { gain = g; }
    void setQ (double q) noexcept { qValue = q; }
    // Truncated toward zero and limited to the types that exist; NaN selects `off`.
    void setType (double t) noexcept;

    // Stores f, recomputes when an input changed (and the countdown allows), and returns the coefficients
    // that the owner writes into its biquads whether or not they were recomputed.
    const BiquadCoefficients& setFrequency (double f, double sampleRate) noexcept;

    // A new sample rate: the coefficients in force are computed again from the inputs they were computed
    // from, so the filter keeps its sound. Inputs stored since then still wait for the next frequency.
    // Nothing happens before the first computation.
    const BiquadCoefficients& redesign (double sampleRate) noexcept;

    const BiquadCoefficients& coefficients() const noexcept { return coeffs; }
    int type() const noexcept { return filterType; }
    double frequency() const noexcept { return freq; }
    double linearGain() const noexcept { return gain; }
    double q() const noexcept { return qValue; }

    // The design itself, without the update rule: coefficients of `type` at f for rate sr.
    static BiquadCoefficients design (int type, double f, double gain, double q, double sr) noexcept;

private:
    double freq;
    double gain = 1.0;
    double qValue = 1.0;
    int filterType;
    BiquadCoefficients coeffs;
    double lastFreq = 0.0;
    double lastGain = 1.0;
    double lastQ = 1.0;
    int lastType = off;
    int countdown = -1;
    int reload;
    bool computed = false;
};

} // namespace RNBO
