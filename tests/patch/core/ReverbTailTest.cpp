#include "patch/core/CoreRig.h"
#include "patch/core/ReverbTail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace
{

using RNBO::test::CoreRig;

// Renders an impulse on all four core inputs and returns the seconds until the loudest of the eight
// outputs last stands within 90 dB of its peak. Stops once `limitSeconds` have been rendered.
double measuredTimeToMinus90dB (const RNBO::test::CoreControls& controls, double rate, double limitSeconds)
{
    CoreRig rig (rate, 256);
    rig.controls = controls;
    std::array<std::vector<double>, 4> impulse;
    for (auto& channel : impulse)
        channel = {1.0};

    const auto chunk = static_cast<RNBO::Index> (rate / 4);
    double peak = 0.0;
    std::size_t lastLoud = 0, rendered = 0;
    std::vector<double> envelope;
    while (static_cast<double> (rendered) < limitSeconds * rate)
    {
        rig.run (chunk, rendered == 0 ? impulse : std::array<std::vector<double>, 4>{}, 256);
        envelope.assign (chunk, 0.0);
        for (auto& out : rig.out)
        {
            for (std::size_t i = 0; i < out.size(); ++i)
                envelope[i] = std::max (envelope[i], std::abs (out[i]));
            out.clear();
        }
        for (std::size_t i = 0; i < envelope.size(); ++i)
        {
            peak = std::max (peak, envelope[i]);
            if (envelope[i] >= peak * std::pow (10.0, -90.0 / 20.0))
                lastLoud = rendered + i;
        }
        rendered += envelope.size();
    }
    return static_cast<double> (lastLoud + 1) / rate;
}

struct TailCase
{
    double decayPercent, sizePercent, style;
};

void PrintTo (const TailCase& c, std::ostream* os)
{
    *os << "Decay " << c.decayPercent << ", Size " << c.sizePercent << ", Style " << c.style;
}

class CoreTail : public ::testing::TestWithParam<TailCase>
{
};

// The law must cover the measured decay (a host that stops early cuts the reverb off) without asking
// for more than twice it (a host would render long silences). Cases span the corners where the loops,
// or the comb banks, or neither, set the length.
TEST_P (CoreTail, LawCoversTheMeasuredDecayAndAtMostDoublesIt)
{
    const auto c = GetParam();
    RNBO::test::CoreControls controls;
    controls.size = RNBO::coreSize (c.sizePercent);
    controls.decay = RNBO::coreDecay (c.decayPercent);
    controls.combCtl = RNBO::coreCombControl (c.style);
    controls.cutoff = 1e9; // open damping: the slowest the loops can decay
    controls.depth = 0.0;

    const double law = RNBO::coreTailSeconds (controls.decay, controls.size, controls.combCtl);
    const double measured = measuredTimeToMinus90dB (controls, 8000.0, 1.25 * law + 0.5);
    EXPECT_GE (law, measured);
    EXPECT_LE (law, 2.0 * measured);
}

INSTANTIATE_TEST_SUITE_P (DecaySizeStyle, CoreTail,
                          ::testing::Values (TailCase{0, 0, -50}, TailCase{0, 50, 50}, TailCase{0, 100, 50},
                                             TailCase{25, 100, -50}, TailCase{50, 50, 0},
                                             TailCase{90, 100, -50}, TailCase{100, 0, -50},
                                             TailCase{100, 50, 0}));

TEST (ReverbTail, LongerDecayOrSizeOrPredelayNeverShortensTheTail)
{
    const RNBO::TailSettings base;
    auto with = [base] (auto change)
    {
        auto s = base;
        change (s);
        return RNBO::reverbTailSeconds (s);
    };
    const double reference = RNBO::reverbTailSeconds (base);
    EXPECT_GT (with ([] (auto& s) { s.decayPercent = 100; }), reference);
    EXPECT_LT (with ([] (auto& s) { s.decayPercent = 0; }), reference);
    EXPECT_GT (with ([] (auto& s) { s.sizePercent = 100; }), reference);
    EXPECT_GE (with ([] (auto& s) { s.predelayMs = 500; }), reference);
}

TEST (ReverbTail, IsWholeSecondsAndFiniteOverTheWholeParameterRange)
{
    for (double decay : {0.0, 37.5, 100.0, -5.0, 150.0})
        for (double size : {0.0, 63.0, 100.0, 200.0})
            for (double style : {-50.0, 0.0, 50.0})
            {
                const double t = RNBO::reverbTailSeconds ({decay, size, style, 500.0});
                EXPECT_TRUE (std::isfinite (t)) << decay << " " << size << " " << style;
                EXPECT_EQ (t, std::ceil (t));
                EXPECT_GE (t, 1.0);
            }
}

TEST (ReverbTail, LoopThatNoLongerLosesLevelHasNoEnd)
{
    EXPECT_EQ (RNBO::recirculatingDecaySeconds (0.9, 1.0), std::numeric_limits<double>::infinity());
}

} // namespace
