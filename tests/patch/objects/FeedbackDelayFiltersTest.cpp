#include "patch/objects/FeedbackDelayFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace RNBO
{
namespace
{
// At 1000 Hz a delay of 10 ms is exactly 10 samples, so no interpolation blurs the vectors.
constexpr double rate = 1000.0;

std::vector<double> combImpulseResponse (int length)
{
    CombFilter comb ("comb_tilde_01");
    comb.prepare ({rate});
    std::vector<double> out;
    for (int n = 0; n < length; ++n)
        out.push_back (comb.process (n == 0 ? 1.0 : 0.0, 10.0, 0.5, 0.99, 0.5));
    return out;
}

TEST (CombFilter, ImpulseResponseWithDelayTen)
{
    const std::map<int, double> expected{{0, 0.5},   {10, 1.24},  {20, 0.62},
                                         {30, 0.31}, {40, 0.155}, {50, 0.0775}};
    const auto out = combImpulseResponse (60);
    for (int n = 0; n < 60; ++n)
    {
        const auto it = expected.find (n);
        EXPECT_NEAR (out[static_cast<std::size_t> (n)], it == expected.end() ? 0.0 : it->second, 1e-12) << n;
    }
}

TEST (CombFilter, DelayIsBoundedByOneSecondOfSamples)
{
    CombFilter comb;
    comb.prepare ({rate});
    // 5 s asks for 5000 samples; one second (1000 samples) is served.
    std::vector<double> out;
    for (int n = 0; n <= 1000; ++n)
        out.push_back (comb.process (n == 0 ? 1.0 : 0.0, 5000.0, 0.0, 1.0, 0.0));
    EXPECT_EQ (out[999], 0.0);
    EXPECT_EQ (out[1000], 1.0);
}

std::vector<double> allpassOutput (double gain, double delayMs)
{
    AllpassFilter allpass ("allpass_tilde_01");
    allpass.prepare ({rate});
    std::vector<double> out;
    for (int n = 0; n < 200; ++n)
        out.push_back (allpass.process (std::sin (0.37 * n) + (n == 3 ? 1.0 : 0.0), delayMs, gain));
    return out;
}

TEST (AllpassFilter, GainIsLimitedToZeroToPointNinetyNine)
{
    struct GainCase
    {
        double gain, actsAs;
    };
    for (const GainCase c : {GainCase{1.5, 0.99}, {-0.3, 0.0}, {NAN, 0.0}})
        EXPECT_EQ (allpassOutput (c.gain, 7.0), allpassOutput (c.actsAs, 7.0)) << c.gain;
}

TEST (AllpassFilter, GainZeroIsAPureDelay)
{
    const auto delayed = allpassOutput (0.0, 7.0);
    for (int n = 0; n < 200; ++n)
    {
        const double x = n >= 7 ? std::sin (0.37 * (n - 7)) + (n - 7 == 3 ? 1.0 : 0.0) : 0.0;
        EXPECT_NEAR (delayed[static_cast<std::size_t> (n)], x, 1e-12) << n;
    }
}

TEST (AllpassFilter, PassesAllEnergy)
{
    // An allpass neither adds nor removes energy: the impulse response sums to 1 in squares.
    AllpassFilter allpass;
    allpass.prepare ({rate});
    double energy = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        const double y = allpass.process (n == 0 ? 1.0 : 0.0, 5.0, 0.7);
        energy += y * y;
    }
    EXPECT_NEAR (energy, 1.0, 1e-9);
}

TEST (FeedbackDelayFilter, ResetAndPrepareClearBothLinesAndKeepPositions)
{
    CombFilter comb;
    comb.prepare ({rate});
    const auto feed = [&comb]
    {
        for (int n = 0; n < 5; ++n)
            comb.process (1.0, 10.0, 0.5, 0.99, 0.5);
    };
    feed();
    const auto reader = comb.forwardLine().reader();
    EXPECT_EQ (comb.forwardLine().readInterpolated (1.0), 1.0);

    comb.reset();
    EXPECT_EQ (comb.forwardLine().readInterpolated (1.0), 0.0);
    EXPECT_EQ (comb.backLine().readInterpolated (1.0), 0.0);
    EXPECT_EQ (comb.forwardLine().reader(), reader); // positions below the capacity survive

    feed();
    comb.prepare ({48000.0});
    EXPECT_EQ (comb.forwardLine().readInterpolated (1.0), 0.0);
    EXPECT_EQ (comb.backLine().readInterpolated (1.0), 0.0);
    EXPECT_EQ (comb.forwardLine().reader(), reader + 5);
}

TEST (FeedbackDelayFilter, StorageDoesNotDependOnTheRate)
{
    for (const double sr : {44100.0, 96000.0, 192000.0})
    {
        AllpassFilter allpass ("allpass_tilde_19");
        allpass.prepare ({sr});
        EXPECT_EQ (allpass.forwardLine().size(), 65536u) << sr;
        EXPECT_EQ (allpass.backLine().capacity(), 44100u) << sr;
    }
}

// A filter prepared for a bound on its delay sounds like one with full lines for every delay up to the
// bound, at each rate in turn (the lines grow when a higher rate needs more), with lines sized to the bound.
TEST (FeedbackDelayFilter, LinesPreparedForALongestDelayMatchFullLines)
{
    struct BoundCase
    {
        double longestMs;
        std::vector<double> delaysMs; // one per stretch of the signal, all within the bound
    };
    const std::vector<BoundCase> cases{
        {12.73, {12.73, 0.5, 7.3, 12.73}}, // a fixed stage delay and others below it
        {6.5, {5.5, 6.5, 4.51, 6.4999}},   // a swinging delay reaching its bound
        {0.01, {0.01, 0.0, 0.004}},        // shorter than two samples
    };
    for (const auto& c : cases)
    {
        AllpassFilter bounded, full;
        for (const double sr : {44100.0, 192000.0, 48000.0, 96000.0})
        {
            bounded.prepare ({sr}, c.longestMs);
            full.prepare ({sr});
            const auto needed = static_cast<std::uint64_t> (std::ceil (c.longestMs * sr * 0.001));
            EXPECT_EQ (bounded.forwardLine().capacity(), std::max<std::uint64_t> (needed, 2)) << sr;
            EXPECT_LT (bounded.backLine().size(), 2 * std::max<std::uint64_t> (needed, 2)) << sr;
            int n = 0;
            for (const double d : c.delaysMs)
                for (int i = 0; i < 1500; ++i, ++n)
                {
                    const double x = std::sin (0.37 * n) + (n % 300 == 0 ? 1.0 : 0.0);
                    // Only the rounding of the read position differs (it counts from a smaller size).
                    ASSERT_NEAR (bounded.process (x, d, 0.7), full.process (x, d, 0.7), 1e-9)
                        << c.longestMs << " ms at " << sr << ", sample " << n;
                }
        }
    }
}

TEST (FeedbackDelayFilter, ABoundBeyondTheFullLinesOrNoNumberGetsFullLines)
{
    const double bounds[] = {50000.0, NAN, INFINITY}; // 50000 samples at this rate
    for (const double longestMs : bounds)
    {
        AllpassFilter allpass;
        allpass.prepare ({rate}, longestMs);
        EXPECT_EQ (allpass.forwardLine().capacity(), 44100u) << longestMs;
        EXPECT_EQ (allpass.backLine().size(), 65536u) << longestMs;
    }
}

// A block at one delay gives exactly what sample-by-sample processing gives, from fresh lines (nothing
// written yet), for delays below one sample, beyond the lines and not a number, and without storage; and
// on lines short enough (32 slots) that every block wraps around their end, up to delays of their length.
TEST (FeedbackDelayFilter, ABlockAtOneDelayMatchesSampleBySample)
{
    // Delays in samples from below 1 to beyond the lines: a block runs as many samples side by side as the
    // delay allows.
    const double ms = 1000.0 / rate;
    // The lines' bound in ms: 0 leaves them unprepared, a NaN gives full lines.
    for (const double lineMs : {0.0, double (NAN), 20.0, 32.0})
        for (const double delayMs : {10.0, 7.3, 0.0, 0.4, 2000.0, double (NAN), 3.9 * ms, 4.0 * ms, 4.01 * ms,
                                     4.5 * ms, 5.0 * ms, 19.5 * ms, 31.0 * ms, 31.5 * ms, 65535.5 * ms})
        {
            CombFilter combBlock, combSamples;
            AllpassFilter allpassBlock, allpassSamples;
            if (lineMs != 0.0)
            {
                for (FeedbackDelayFilter* f : {static_cast<FeedbackDelayFilter*> (&combBlock),
                                               static_cast<FeedbackDelayFilter*> (&combSamples),
                                               static_cast<FeedbackDelayFilter*> (&allpassBlock),
                                               static_cast<FeedbackDelayFilter*> (&allpassSamples)})
                    f->prepare ({rate}, lineMs);
            }
            std::vector<double> x (64), comb (64), allpass (64);
            for (int block = 0; block < 3; ++block)
            {
                for (std::size_t i = 0; i < x.size(); ++i)
                    x[i] = std::sin (0.37 * static_cast<double> (block * 64 + static_cast<int> (i))) + 0.5;
                combBlock.process (x.data(), comb.data(), 64, delayMs, 0.5, 0.99, 0.5);
                allpass = x; // in place
                allpassBlock.process (allpass.data(), allpass.data(), 64, delayMs, 0.7);
                for (std::size_t i = 0; i < x.size(); ++i)
                {
                    EXPECT_EQ (comb[i], combSamples.process (x[i], delayMs, 0.5, 0.99, 0.5))
                        << delayMs << " ms on " << lineMs << " ms lines, sample " << i;
                    EXPECT_EQ (allpass[i], allpassSamples.process (x[i], delayMs, 0.7))
                        << delayMs << " ms on " << lineMs << " ms lines, sample " << i;
                }
            }
        }
}

// The all-pass with a delay that moves every sample, as the output blur's modulated stages run it: the
// block on the lines' cursors gives what per-sample processing gives, from the first sample (lines with
// nothing written) through delays below one sample, fractions and beyond the line.
TEST (FeedbackDelayFilter, ABlockWithAMovingDelayMatchesSampleBySample)
{
    AllpassFilter block, samples;
    block.prepare ({rate}, 10.0);
    samples.prepare ({rate}, 10.0);
    std::vector<double> x (100), y (100);
    auto delayMs = [] (int t) { return 0.05 + 0.2 * std::abs (std::sin (0.05 * t)) + (t > 250 ? 20.0 : 0.0); };
    for (int start = 0; start < 300; start += 100)
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = std::cos (0.21 * static_cast<double> (start + static_cast<int> (i))) - 0.25;
        y = x; // in place
        block.processVarying (y.data(), y.data(), 100, [&] (int i) { return delayMs (start + i); }, 0.6);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (y[i], samples.process (x[i], delayMs (start + static_cast<int> (i)), 0.6))
                << "sample " << start + static_cast<int> (i);
    }
}

} // namespace
} // namespace RNBO
