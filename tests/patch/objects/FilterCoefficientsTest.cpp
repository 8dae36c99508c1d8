/*
 * Tests that FilterCoefficients turns a type, frequency, gain and Q into biquad coefficients that
 * match each filter's analog prototype, and how it decides when to recompute them. Each test reads
 * the coefficients through digitalResponse, which evaluates the transfer function on the unit
 * circle, and compares magnitudes or complex values against closed forms. The design is checked
 * both through the static design call and through the stateful path. On that path, setType,
 * setGain and setQ only store values, while setFrequency and redesign produce the coefficients
 * that are in force.
 */
#include "patch/objects/FilterCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>

namespace RNBO
{
namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.141592653589793;

// Returns H(e^jw) for a biquad whose feedback terms enter the denominator with a plus sign, so b1
// and b2 are stored already negated relative to a difference equation that subtracts them.
Complex digitalResponse (const BiquadCoefficients& c, double w)
{
    // z1 is z^-1 on the unit circle, that is e^-jw.
    const Complex z1 = std::polar (1.0, -w);
    const Complex z2 = z1 * z1;
    return (c.a0 + c.a1 * z1 + c.a2 * z2) / (1.0 + c.b1 * z1 + c.b2 * z2);
}

// Fixes the low-pass vector at 1 kHz and 44.1 kHz to known values.
TEST (FilterCoefficients, LowPassVectorAt1kHz)
{
    FilterCoefficients lowPass (FilterCoefficients::lowPass);
    const auto& c = lowPass.setFrequency (1000.0, 44100.0);
    EXPECT_DOUBLE_EQ (c.a0, 0.0047304174129274516);
    EXPECT_DOUBLE_EQ (c.a1, 2.0 * 0.0047304174129274516);
    EXPECT_DOUBLE_EQ (c.a2, 0.0047304174129274516);
    EXPECT_DOUBLE_EQ (c.b1, -1.8484969161333196);
    EXPECT_DOUBLE_EQ (c.b2, 0.86741858578502939);
    // Here w is 2π·1000/44100. The a0 check spells out the default Q of 1, since alpha is
    // sin(w)/2.
    const double w = 0.14247585730565954;
    EXPECT_DOUBLE_EQ (c.a0, (1.0 - std::cos (w)) / 2.0 / (1.0 + std::sin (w) / 2.0));
}

// A default-constructed object designs the identity filter whatever frequency it is given.
TEST (FilterCoefficients, OffPassesThrough)
{
    FilterCoefficients off;
    const auto& c = off.setFrequency (1234.0, 48000.0);
    EXPECT_EQ (c.a0, 1.0);
    EXPECT_EQ (c.a1, 0.0);
    EXPECT_EQ (c.a2, 0.0);
    EXPECT_EQ (c.b1, 0.0);
    EXPECT_EQ (c.b2, 0.0);
}

// Only a0, b1 and b2 are compared. A frequency above Nyquist is designed as 22050 Hz, and zero,
// negative or NaN frequencies are designed as 1 Hz.
TEST (FilterCoefficients, FrequencyIsLimitedToOneHertzAndNyquist)
{
    struct LimitCase
    {
        double asked, computedAs;
    };
    for (const LimitCase c : {LimitCase{30000.0, 22050.0}, {0.0, 1.0}, {-50.0, 1.0}, {NAN, 1.0}})
    {
        const auto got = FilterCoefficients::design (FilterCoefficients::peak, c.asked, 2.0, 0.7, 44100.0);
        const auto want =
            FilterCoefficients::design (FilterCoefficients::peak, c.computedAs, 2.0, 0.7, 44100.0);
        EXPECT_EQ (got.a0, want.a0) << c.asked;
        EXPECT_EQ (got.b1, want.b1) << c.asked;
        EXPECT_EQ (got.b2, want.b2) << c.asked;
    }
}

TEST (FilterCoefficients, TypeIsTruncatedAndLimited)
{
    struct TypeCase
    {
        double asked;
        int stored;
    };
    FilterCoefficients f;
    // Values are truncated toward zero and then clamped to 0..15, so -0.5 gives 0 and 4.9 gives 4.
    // A NaN lands on the top type, 15.
    for (const TypeCase c : {TypeCase{4.9, 4}, {-3.0, 0}, {16.0, 15}, {1e300, 15}, {NAN, 15}, {-0.5, 0}})
    {
        f.setType (c.asked);
        EXPECT_EQ (f.type(), c.stored) << c.asked;
    }
}

TEST (FilterCoefficients, OnlyAFrequencyInputRecomputes)
{
    FilterCoefficients bell (FilterCoefficients::peak);
    const BiquadCoefficients flat = bell.setFrequency (1000.0, 44100.0);
    // A bell at its default gain of 1 is flat, with magnitude 1 at its own centre.
    EXPECT_DOUBLE_EQ (std::abs (digitalResponse (flat, 2.0 * pi * 1000.0 / 44100.0)), 1.0);

    // Unlike setFrequency, setGain leaves the coefficients untouched until the next frequency
    // call.
    bell.setGain (2.0);
    EXPECT_EQ (bell.coefficients().a0, flat.a0); // stored only
    const auto& boosted = bell.setFrequency (1000.0, 44100.0);
    EXPECT_NE (boosted.a0, flat.a0); // same frequency, but the gain differs from the last gain
    EXPECT_NEAR (std::abs (digitalResponse (boosted, 2.0 * pi * 1000.0 / 44100.0)), 2.0, 1e-12);

    // A repeat with the same frequency, rate and gain returns the same a0.
    const BiquadCoefficients again = bell.setFrequency (1000.0, 44100.0);
    EXPECT_EQ (again.a0, boosted.a0);
}

// A new rate keeps the sound in force: the bell stays a 6 dB bell at 1 kHz, and what was only stored
// (a new gain) still waits for the next frequency.
TEST (FilterCoefficients, ARedesignKeepsTheFilterInForceAtTheNewRate)
{
    FilterCoefficients bell (FilterCoefficients::peak);
    // Before any frequency has been set, redesign yields a0 of 0.
    EXPECT_EQ (bell.redesign (96000.0).a0, 0.0); // nothing computed yet: still silent
    bell.setGain (1.9952623149688797);
    bell.setFrequency (1000.0, 44100.0);
    // This gain of 4 is only stored. The following redesign keeps the earlier 6 dB gain, and the
    // later setFrequency at 96 kHz is what brings in the gain of 4.
    bell.setGain (4.0);
    const auto& moved = bell.redesign (96000.0);
    EXPECT_NEAR (std::abs (digitalResponse (moved, 2.0 * pi * 1000.0 / 96000.0)), 1.9952623149688797, 1e-12);
    // The loose tolerance allows for the bilinear warping differing between 44.1 and 96 kHz away
    // from the centre.
    EXPECT_NEAR (std::abs (digitalResponse (moved, 2.0 * pi * 200.0 / 96000.0)),
                 std::abs (digitalResponse (FilterCoefficients::design (FilterCoefficients::peak, 1000.0,
                                                                        1.9952623149688797, 1.0, 44100.0),
                                            2.0 * pi * 200.0 / 44100.0)),
                 1e-3); // the same bell in Hz
    EXPECT_NEAR (
        std::abs (digitalResponse (bell.setFrequency (1000.0, 96000.0), 2.0 * pi * 1000.0 / 96000.0)), 4.0,
        1e-12);
}

TEST (FilterCoefficients, CountdownSkipsThatManyChangesAfterARecompute)
{
    // The third argument is a countdown of 2 skipped changes. Traced: 500 recomputes, 600 and 700
    // keep the old vector, and 800 recomputes to the default gain and Q of 1.
    FilterCoefficients f (FilterCoefficients::lowPass, 1000.0, 2);
    const double first = f.setFrequency (500.0, 48000.0).a0; // countdown starts at -1: recomputes
    EXPECT_EQ (f.setFrequency (600.0, 48000.0).a0, first);   // countdown 2 -> 1
    EXPECT_EQ (f.setFrequency (700.0, 48000.0).a0, first);   // 1 -> 0
    const double fourth = f.setFrequency (800.0, 48000.0).a0;
    EXPECT_EQ (fourth, FilterCoefficients::design (FilterCoefficients::lowPass, 800.0, 1.0, 1.0, 48000.0).a0);
}

// Analog prototypes, normalised to a corner of 1 rad/s. The designs are their bilinear transforms with
// the corner pre-warped, so the digital response at w equals the analog one at tan(w/2) / tan(w0/2).
struct PrototypeCase
{
    int type;
    std::function<Complex (Complex s, double A, double Q, double gain)> analog;
};

Complex lowPass2 (Complex s, double Q)
{
    return 1.0 / (s * s + s / Q + 1.0);
}
Complex denominator (Complex s, double Q)
{
    return s * s + s / Q + 1.0;
}

// Shelf slope S (given as Q) as the equivalent Q of the shelf's poles.
double shelfQ (double A, double S)
{
    return 1.0 / std::sqrt ((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0);
}

TEST (FilterCoefficients, EveryTypeMatchesItsAnalogPrototype)
{
    using T = FilterCoefficients;
    const PrototypeCase cases[] = {
        {T::lowPass, [] (Complex s, double, double Q, double) { return lowPass2 (s, Q); }},
        {T::highPass, [] (Complex s, double, double Q, double) { return s * s * lowPass2 (s, Q); }},
        {T::bandPass, [] (Complex s, double, double Q, double) { return s / Q * lowPass2 (s, Q); }},
        {T::bandStop, [] (Complex s, double, double Q, double) { return (s * s + 1.0) * lowPass2 (s, Q); }},
        {T::peak, [] (Complex s, double A, double Q, double)
         { return (s * s + s * A / Q + 1.0) / (s * s + s / (A * Q) + 1.0); }},
        {T::lowShelf,
         [] (Complex s, double A, double S, double)
         {
             const double q = shelfQ (A, S);
             return A * (s * s + std::sqrt (A) / q * s + A) / (A * s * s + std::sqrt (A) / q * s + 1.0);
         }},
        {T::highShelf,
         [] (Complex s, double A, double S, double)
         {
             const double q = shelfQ (A, S);
             return A * (A * s * s + std::sqrt (A) / q * s + 1.0) / (s * s + std::sqrt (A) / q * s + A);
         }},
        {T::resonantBandPass, [] (Complex s, double, double Q, double) { return s * lowPass2 (s, Q); }},
        {T::allPass,
         [] (Complex s, double, double Q, double) { return (s * s - s / Q + 1.0) / denominator (s, Q); }},
        {T::lowPassGain, [] (Complex s, double, double Q, double g) { return g * lowPass2 (s, Q); }},
        {T::highPassGain, [] (Complex s, double, double Q, double g) { return g * s * s * lowPass2 (s, Q); }},
        {T::bandPassGain, [] (Complex s, double, double Q, double g) { return g * s / Q * lowPass2 (s, Q); }},
        {T::bandStopGain,
         [] (Complex s, double, double Q, double g) { return g * (s * s + 1.0) * lowPass2 (s, Q); }},
        {T::resonantBandPassGain,
         [] (Complex s, double, double Q, double g) { return g * s * lowPass2 (s, Q); }},
        {T::allPassGain, [] (Complex s, double, double Q, double g)
         { return g * (s * s - s / Q + 1.0) / denominator (s, Q); }},
        {T::off, [] (Complex, double, double, double) { return Complex (1.0); }},
    };
    // This ties the table to the type count, so adding a type without a prototype fails here. The
    // types then run over the 16 entries in table order.
    ASSERT_EQ (std::size (cases), static_cast<std::size_t> (T::typeCount));

    const double sr = 48000.0, corner = 1000.0, gain = 2.5, Q = 2.0;
    // A is the square root of the linear gain, which the bell and shelf prototypes use.
    const double A = std::sqrt (gain);
    const double w0 = 2.0 * pi * corner / sr;
    for (const auto& c : cases)
    {
        FilterCoefficients f;
        f.setType (c.type);
        f.setGain (gain);
        f.setQ (Q);
        const auto& k = f.setFrequency (corner, sr);
        for (const double ratio : {1.0, 0.1, 0.5, 2.0, 8.0})
        {
            const double w = w0 * ratio;
            // With the corner pre-warped, digital frequency w maps to analog frequency
            // tan(w/2)/tan(w0/2), so ratio 1 lands on s = j. Ratio 8 keeps w near 1.05 rad, well
            // below Nyquist.
            const Complex s (0.0, std::tan (w / 2.0) / std::tan (w0 / 2.0));
            const Complex want = c.analog (s, A, Q, gain);
            const Complex got = digitalResponse (k, w);
            EXPECT_NEAR (std::abs (got), std::abs (want), 1e-9) << "type " << c.type << " at " << ratio;
            // Comparing the complex difference as well as the magnitude also checks the phase, for
            // example the all-pass, whose magnitude is always 1.
            EXPECT_NEAR (std::abs (got - want), 0.0, 1e-9) << "type " << c.type << " at " << ratio;
        }
    }
}

TEST (FilterCoefficients, CornerMagnitudesAreTheNamedOnes)
{
    // The plain statement of the prototypes at the corner: Q for low/high-pass and resonant band-pass,
    // 1 for band-pass and all-pass, 0 for band-stop, gain for the bell, sqrt(gain) for the shelves.
    using T = FilterCoefficients;
    const double sr = 48000.0, corner = 1000.0, gain = 2.5, Q = 2.0;
    struct CornerCase
    {
        int type;
        double magnitude;
    };
    // These follow from setting s = j. For example, lowPass2 gives 1/(j/Q), of magnitude Q. The
    // bell gives (jA/Q)/(j/(AQ)), which is A², the gain.
    for (const CornerCase c : {CornerCase{T::lowPass, Q},
                               {T::highPass, Q},
                               {T::bandPass, 1.0},
                               {T::bandStop, 0.0},
                               {T::peak, gain},
                               {T::lowShelf, std::sqrt (gain)},
                               {T::highShelf, std::sqrt (gain)},
                               {T::resonantBandPass, Q},
                               {T::allPass, 1.0},
                               {T::lowPassGain, gain * Q},
                               {T::highPassGain, gain * Q},
                               {T::bandPassGain, gain},
                               {T::bandStopGain, 0.0},
                               {T::resonantBandPassGain, gain * Q},
                               {T::allPassGain, gain},
                               {T::off, 1.0}})
    {
        const auto k = FilterCoefficients::design (c.type, corner, gain, Q, sr);
        EXPECT_NEAR (std::abs (digitalResponse (k, 2.0 * pi * corner / sr)), c.magnitude, 1e-9) << c.type;
    }
}

TEST (FilterCoefficients, GainTypesStayFiniteForGainZero)
{
    // Gain 0 is designed for these four type numbers. Only the numerator coefficients are checked
    // for being finite.
    for (const int type : {9, 10, 12, 14})
    {
        const auto k = FilterCoefficients::design (type, 1000.0, 0.0, 1.0, 48000.0);
        EXPECT_TRUE (std::isfinite (k.a0) && std::isfinite (k.a1) && std::isfinite (k.a2)) << type;
    }
}

} // namespace
} // namespace RNBO
