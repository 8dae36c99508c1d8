#include "patch/objects/FeedbackDelayFilters.h"

#include <gtest/gtest.h>

#include <cmath>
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
        EXPECT_EQ (allpass.backLine().dataRefName(), "allpass_tilde_19_feedBack_bufferobj");
    }
}

} // namespace
} // namespace RNBO
