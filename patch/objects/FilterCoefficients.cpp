/*
 * Turns a filter type, frequency, gain and Q into biquad coefficients. termsFor clamps the inputs
 * and derives the terms shared by every design, and a table of design functions indexed by type
 * maps those terms to five coefficients. setFrequency recomputes only when an input differs from
 * the ones last designed and a countdown has run out, and it remembers the inputs it used.
 * redesign runs those remembered inputs again at a new sample rate.
 */
#include "patch/objects/FilterCoefficients.h"
#include "patch/PatchSupport.h"

#include <array>
#include <cmath>

namespace RNBO
{
namespace
{
// Terms shared by every design, computed once per recompute.
struct Terms
{
    double c, s, q, alpha, J, K, L, I, A, invA, gain, D;
};

Terms termsFor (double f, double gain, double q, double sr) noexcept
{
    Terms t{};
    const double nyquist = sr / 2.0;
    // Clamped to between 1 Hz and Nyquist: at 48000 Hz a request for 30000 Hz designs at 24000 Hz.
    const double F = f > nyquist ? nyquist : (f > 1.0 ? f : 1.0); // NaN computes as 1 Hz
    const double w = twoPi / sr * F;
    t.c = std::cos (w);
    t.s = std::sin (w);
    // Q is floored at 1e-9 so alpha = s / (2q) stays finite; a Q of 0 or NaN takes the floor.
    t.q = q > 1e-9 ? q : 1e-9;
    t.alpha = t.s * 0.5 / t.q;
    t.J = 1.0 / (1.0 + t.alpha);
    t.K = -2.0 * t.c * t.J;
    t.L = (1.0 - t.alpha) * t.J;
    // Gains of 0 or below have no design; they give 0 here instead of an infinite coefficient.
    const double v = gain > 0.0 ? 1.0 / gain : 0.0;
    // This equals gain / (1 + alpha): for example, gain 2 with alpha 0.5 gives 2 / 1.5 ≈ 1.33.
    t.I = v != 0.0 ? 1.0 / (t.alpha * v + v) : 0.0;
    t.A = gain > 0.0 ? std::sqrt (gain) : 0.0;
    t.invA = t.A != 0.0 ? 1.0 / t.A : 0.0;
    t.gain = gain;
    // S can go negative, for example with a small q and a large gain; D is then 0 rather than the
    // NaN a square root would give.
    const double S = (t.A * t.A + 1.0) / t.q - (t.A - 1.0) * (t.A - 1.0);
    t.D = S > 0.0 ? std::sqrt (S) * t.s : 0.0;
    return t;
}

using Design = BiquadCoefficients (*) (const Terms&);

BiquadCoefficients peakDesign (const Terms& t)
{
    // Normalises by the first feedback term, in which alpha is divided by A rather than
    // multiplied.
    const double P = 1.0 / (1.0 + t.alpha * t.invA);
    return {(1.0 + t.A * t.alpha) * P, -2.0 * t.c * P, (1.0 - t.A * t.alpha) * P, -2.0 * t.c * P,
            (1.0 - t.alpha * t.invA) * P};
}

BiquadCoefficients lowShelfDesign (const Terms& t)
{
    const double A = t.A, c = t.c, D = t.D;
    // N normalises every coefficient by the first feedback term. At gain 1, A = 1 and N = 1 / (2 +
    // D).
    const double N = 1.0 / ((A + 1.0) + (A - 1.0) * c + D);
    return {A * ((A + 1.0) - (A - 1.0) * c + D) * N, 2.0 * A * ((A - 1.0) - (A + 1.0) * c) * N,
            A * ((A + 1.0) - (A - 1.0) * c - D) * N, -2.0 * ((A - 1.0) + (A + 1.0) * c) * N,
            ((A + 1.0) + (A - 1.0) * c - D) * N};
}

BiquadCoefficients highShelfDesign (const Terms& t)
{
    const double A = t.A, c = t.c, D = t.D;
    const double N = 1.0 / ((A + 1.0) - (A - 1.0) * c + D);
    return {A * ((A + 1.0) + (A - 1.0) * c + D) * N, -2.0 * A * ((A - 1.0) + (A + 1.0) * c) * N,
            A * ((A + 1.0) + (A - 1.0) * c - D) * N, 2.0 * ((A - 1.0) - (A + 1.0) * c) * N,
            ((A + 1.0) - (A - 1.0) * c - D) * N};
}

// Indexed by FilterCoefficients::Type.
constexpr std::array<Design, FilterCoefficients::typeCount> designs{
    [] (const Terms& t) -> BiquadCoefficients
    {
        const double h = (1.0 - t.c) / 2.0 * t.J;
        return {h, (1.0 - t.c) * t.J, h, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients
    {
        const double h = (1.0 + t.c) / 2.0 * t.J;
        return {h, -(1.0 + t.c) * t.J, h, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients {
        return {t.alpha * t.J, 0.0, -t.alpha * t.J, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients {
        return {t.J, t.K, t.J, t.K, t.L};
    },
    peakDesign,
    lowShelfDesign,
    highShelfDesign,
    [] (const Terms& t) -> BiquadCoefficients {
        return {t.alpha * t.q * t.J, 0.0, -t.alpha * t.q * t.J, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients {
        return {t.L, t.K, 1.0, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients
    {
        const double h = (1.0 - t.c) / 2.0 * t.I;
        return {h, (1.0 - t.c) * t.I, h, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients
    {
        const double h = (1.0 + t.c) / 2.0 * t.I;
        return {h, -(1.0 + t.c) * t.I, h, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients {
        return {t.alpha * t.gain * t.J, 0.0, -t.alpha * t.gain * t.J, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients {
        return {t.I, -2.0 * t.c * t.I, t.I, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients {
        return {t.alpha * t.gain * t.q * t.J, 0.0, -t.alpha * t.gain * t.q * t.J, t.K, t.L};
    },
    [] (const Terms& t) -> BiquadCoefficients {
        return {(1.0 - t.alpha) * t.I, -2.0 * t.c * t.I, t.gain, t.K, t.L};
    },
    [] (const Terms&) -> BiquadCoefficients {
        return {1.0, 0.0, 0.0, 0.0, 0.0};
    },
};
} // namespace

void FilterCoefficients::setType (double t) noexcept
{
    // Only NaN fails t == t, and it selects off. Fractional types truncate, so 2.7 selects 2.
    if (!(t == t))
        filterType = off;
    else if (t <= 0.0)
        filterType = 0;
    else if (t >= static_cast<double> (off))
        filterType = off;
    else
        filterType = static_cast<int> (t);
}

BiquadCoefficients FilterCoefficients::design (int type, double f, double gain, double q, double sr) noexcept
{
    // Types outside the table fall back to the off entry.
    const int index = type >= 0 && type < typeCount ? type : off;
    return designs[static_cast<std::size_t> (index)](termsFor (f, gain, q, sr));
}

const BiquadCoefficients& FilterCoefficients::setFrequency (double f, double sampleRate) noexcept
{
    freq = f;
    // Exact comparison on purpose: a NaN input counts as a change.
    const bool unchanged = freq == lastFreq && gain == lastGain && qValue == lastQ && filterType == lastType;
    if (unchanged)
        return coeffs;
    // After each recompute, the next reload changed calls return the old coefficients. Inputs that
    // then hold still differ from the last* values, so the countdown runs out and they are
    // designed.
    if (countdown > 0)
    {
        --countdown;
        return coeffs;
    }
    countdown = reload;
    // Records the inputs actually designed, so later comparisons and redesign use these, not calls
    // skipped by the countdown.
    lastFreq = freq;
    lastGain = gain;
    lastQ = qValue;
    lastType = filterType;
    coeffs = design (filterType, freq, gain, qValue, sampleRate);
    computed = true;
    return coeffs;
}

const BiquadCoefficients& FilterCoefficients::redesign (double sampleRate) noexcept
{
    // Until a first design, coeffs keep whatever they held.
    if (computed)
        coeffs = design (lastType, lastFreq, lastGain, lastQ, sampleRate);
    return coeffs;
}

} // namespace RNBO
