/*
 * Tests the signal helpers case by case. linearCrossfade weights two signals by a clamped control,
 * and the summing and finiteness helpers work over plain arrays. OnePole is checked for its
 * low-pass coefficient and its memory, GatedSwitch for routing one input to one of its outputs
 * with optional gain ramps, and RandomSource for draws tied to its xoshiro words. Each test builds
 * its objects fresh, so no state passes between tests. Expected values are worked out in the test
 * itself, such as the one-pole coefficient 1 - exp(-2*pi*f/sr).
 */
#include "patch/objects/GatedSwitch.h"
#include "patch/objects/OnePole.h"
#include "patch/objects/RandomSource.h"
#include "patch/objects/SignalOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace RNBO
{
namespace
{
TEST (LinearCrossfade, ControlIsLimitedToZeroToOne)
{
    struct FadeCase
    {
        double control, weightA, weightB;
    };
    // The cases show the control clamped to [0, 1], with a NaN control treated like 0, which gives
    // all of a. With control 0.25 the first sample is 0.75*3 + 0.25*11 = 5.
    for (const FadeCase c : {FadeCase{0.25, 0.75, 0.25},
                             {-1.0, 1.0, 0.0},
                             {2.0, 0.0, 1.0},
                             {0.0, 1.0, 0.0},
                             {1.0, 0.0, 1.0},
                             {0.5, 0.5, 0.5},
                             {NAN, 1.0, 0.0}})
    {
        const double control[] = {c.control, c.control};
        const double a[] = {3.0, -7.0};
        const double b[] = {11.0, 5.0};
        double out[2];
        linearCrossfade (control, a, b, out, 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_DOUBLE_EQ (out[i], c.weightA * a[i] + c.weightB * b[i]) << c.control;
    }
}

TEST (LinearCrossfade, EndsAreExact)
{
    const double a[] = {0.1};
    const double b[] = {0.7};
    const double zero[] = {0.0};
    const double one[] = {1.0};
    double out[1];
    // Exact equality: at control 0 and 1 the output must be a or b bit for bit, with no rounding
    // left over from the weighting.
    linearCrossfade (zero, a, b, out, 1);
    EXPECT_EQ (out[0], 0.1);
    linearCrossfade (one, a, b, out, 1);
    EXPECT_EQ (out[0], 0.7);
}

TEST (AddSignals, SumsInPlace)
{
    std::vector<double> a{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> b{10, 20, 30, 40, 50, 60, 70, 80, 90};
    const std::vector<double> c{100, 200, 300, 400, 500, 600, 700, 800, 900};
    std::vector<double> three (9);
    addSignals3 (a.data(), b.data(), c.data(), three.data(), 9);
    // The output aliases the first input here, so each sample of a must be read before it is
    // overwritten; at index 0, 1 + 10 = 11.
    addSignals (a.data(), b.data(), a.data(), 9);
    for (std::size_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ (a[i], 11.0 * static_cast<double> (i + 1));
        EXPECT_EQ (three[i], 111.0 * static_cast<double> (i + 1));
    }
}

// Any NaN or infinity in any of the signals, in the groups of four or in the rest, is found; large
// finite values are not taken for one.
TEST (AllFinite, FindsANonFiniteSampleAnywhere)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf})
        for (std::size_t signal = 0; signal < 2; ++signal)
            for (std::size_t at : {0u, 3u, 5u, 6u})
            {
                // Values near the limits of the double range and a subnormal (1e-310) must still
                // count as finite.
                std::vector<double> a{1e308, -1e308, 0.5, -0.0, 2.0, 1e-310, -3.0};
                std::vector<double> b (7, 0.25);
                const double* signals[] = {a.data(), b.data()};
                EXPECT_TRUE (allFinite (signals, 2, 7));
                (signal == 0 ? a : b)[at] = bad;
                EXPECT_FALSE (allFinite (signals, 2, 7)) << bad << " in signal " << signal << " at " << at;
                // With the count ending just before the bad sample, allFinite must read no further
                // than the count.
                EXPECT_TRUE (allFinite (signals, 2, static_cast<int> (at))) << "only the samples before it";
            }
}

TEST (OnePole, CoefficientFollowsTheFrequency)
{
    struct PoleCase
    {
        double frequency, a0;
    };
    const double sr = 48000.0;
    // The cases show the coefficient limited to [0.00001, 0.99999]: 0 Hz and NaN give the lower
    // limit and 1 GHz the upper one. From a zero state with input 1, the first output equals the
    // coefficient.
    for (const PoleCase c : {PoleCase{0.0, 0.00001},
                             {1000.0, 1.0 - std::exp (-2.0 * M_PI * 1000.0 / sr)},
                             {1e9, 0.99999},
                             {NAN, 0.00001}})
    {
        OnePole lp;
        lp.prepare ({sr});
        EXPECT_DOUBLE_EQ (lp.process (1.0, c.frequency), c.a0) << c.frequency;
        // This is the second step of y += a0*(x - y), starting from y = a0, which gives a0 + (1 -
        // a0)*a0.
        EXPECT_DOUBLE_EQ (lp.process (1.0, c.frequency), c.a0 + (1.0 - c.a0) * c.a0) << c.frequency;
    }
}

TEST (OnePole, ResetClearsTheMemory)
{
    OnePole lp;
    lp.prepare ({48000.0});
    for (int i = 0; i < 100; ++i)
        lp.process (1.0, 500.0);
    lp.reset();
    const double a0 = 1.0 - std::exp (-2.0 * M_PI * 500.0 / 48000.0);
    // After reset the first output equals the coefficient again, as from a fresh filter, so
    // nothing of the 100 earlier samples remains.
    EXPECT_DOUBLE_EQ (lp.process (1.0, 500.0), a0);
}

TEST (GatedSwitch, RampTimeZeroSwitchesOnTheNextSample)
{
    GatedSwitch<2> gate;
    gate.reset();
    gate.setChoice (1.0);
    const double in[] = {0.5, -0.25, 1.0};
    double first[3], second[3];
    gate.process (in, {first, second}, 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (first[i], in[i]);
        EXPECT_EQ (second[i], 0.0);
    }
    // Choice 0, choice 3 (beyond the two outputs) and NaN each route the input to neither output.
    for (const double silent : {0.0, 3.0, std::nan ("")})
    {
        gate.setChoice (silent);
        gate.process (in, {first, second}, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (first[i] + second[i], 0.0) << silent;
    }
}

TEST (GatedSwitch, PositiveRampTimeGlides)
{
    GatedSwitch<2> gate (1.0); // 1 ms = 4 samples at 4 kHz
    gate.prepare ({4000.0});
    gate.reset();
    gate.setChoice (1.0);
    std::vector<double> in (6, 1.0), a (6), b (6);
    gate.process (in.data(), {a.data(), b.data()}, 6);
    // The gain starts at 0 and rises by 1/4 per sample over the 4-sample ramp, so the first output
    // sample is still silent.
    EXPECT_EQ (a, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0, 1.0}));
    gate.setChoice (2.0);
    gate.process (in.data(), {a.data(), b.data()}, 6);
    // Switching from output 1 to output 2 ramps both at once: one falls while the other rises, and
    // their gains always sum to 1.
    EXPECT_EQ (a, (std::vector<double>{1.0, 0.75, 0.5, 0.25, 0.0, 0.0}));
    EXPECT_EQ (b, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0, 1.0}));
    // Once the ramps have ended, the next blocks hold the gains they reached.
    const std::vector<double> next{0.5, -2.0, 3.0};
    for (int block = 0; block < 2; ++block)
    {
        gate.process (next.data(), {a.data(), b.data()}, 3);
        EXPECT_EQ (std::vector<double> (a.begin(), a.begin() + 3), (std::vector<double>{0.0, 0.0, 0.0}));
        EXPECT_EQ (std::vector<double> (b.begin(), b.begin() + 3), next);
    }
}

TEST (RandomSource, DrawsWithinTheRangeFromItsOwnState)
{
    RandomSource a (1.0), b (1.0);
    a.seed (42.0);
    b.seed (42.0);
    double lowest = 1.0, highest = 0.0;
    for (int i = 0; i < 10000; ++i)
    {
        // Two sources seeded alike give identical draws, so the state lives in each instance. With
        // scale 1, 10000 draws cover nearly all of [0, 1].
        const double r = a.draw();
        EXPECT_EQ (r, b.draw());
        lowest = std::min (lowest, r);
        highest = std::max (highest, r);
    }
    EXPECT_GE (lowest, 0.0);
    EXPECT_LE (highest, 1.0);
    EXPECT_LT (lowest, 0.01);
    EXPECT_GT (highest, 0.99);
}

TEST (RandomSource, DrawUsesTheWordsBeforeStepping)
{
    XoshiroState words;
    xoshiroSeed (7.0, words);
    const double expected =
        3.0 * std::fabs (static_cast<double> ((words[0] + words[3]) >> 11) * 0x1p-52 - 1.0);
    RandomSource r (3.0);
    r.seed (7.0);
    EXPECT_EQ (r.draw(), expected);
}

} // namespace
} // namespace RNBO
