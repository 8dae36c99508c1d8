/*
 * Tests the limiter's two settings inlets. LimiterModeInlet writes into a LimiterModeState and a
 * limMuted flag that it holds by reference. The last list value sets the selector for both
 * channels, the mute value is 2 minus that selector, and only selector 2 unmutes the limiter.
 * LimiterSettingsInlet fills LimiterSettings from a list: dB values become gains, and millisecond
 * times become sample counts and coefficients that fall 60 dB over that time. It recomputes these
 * when the sample rate changes.
 */
#include "patch/output/LimiterInlets.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace RNBO
{
namespace
{

struct ModeFixture
{
    LimiterModeState state;
    bool limMuted = true;
    // The inlet is built from references to state and limMuted, so those members must be declared
    // before it; the tests read the inlet's effects through them.
    LimiterModeInlet inlet{state, limMuted};
};

TEST (LimiterModeInlet, BeforeAnyListTheInputPassesWithLimMuted)
{
    ModeFixture f;
    // Before any list arrives, both selectors are 1, the value that lets the input pass.
    EXPECT_EQ (f.state.leftSelector, 1.0);
    EXPECT_EQ (f.state.rightSelector, 1.0);
    EXPECT_TRUE (f.limMuted);
}

TEST (LimiterModeInlet, TheLastValuePicksTheMode)
{
    struct Case
    {
        list settings;
        double selector;
        bool muted;
    };
    // Selector 2 runs the limiter, 1 passes the input, and 3 or 0 give silence; an empty list
    // gives selector 0. The mute value is 2 - selector, so 2 gives 0 and 0 gives 2.
    const Case cases[] = {
        {{0, 0, 5, 0, 5, 1500, 1, 2}, 2.0, false}, // limiter runs
        {{2}, 2.0, false},
        {{0, 0, 5, 0, 5, 1500, 1, 1}, 1.0, true}, // input passes, limiter muted
        {{0, 0, 5, 3}, 3.0, true},                // silence
        {{4, 0}, 0.0, true},
        {{}, 0.0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (std::vector<double> (c.settings.begin(), c.settings.end())));
        ModeFixture f;
        f.inlet.receiveSettingsList (c.settings);
        EXPECT_EQ (f.state.leftSelector, c.selector);
        EXPECT_EQ (f.state.rightSelector, c.selector);
        EXPECT_EQ (f.limMuted, c.muted);
        // The list is kept exactly as received, even when it is empty.
        EXPECT_EQ (f.state.keptList, c.settings);
        EXPECT_EQ (f.state.muteValue, 2.0 - c.selector);
    }
}

TEST (LimiterModeInlet, ModeTwoUnmutesAndModeOneMutesAgain)
{
    ModeFixture f;
    f.inlet.receiveSettingsList ({0, 0, 5, 0, 5, 1500, 1, 2});
    EXPECT_FALSE (f.limMuted);
    f.inlet.receiveSettingsList ({0, 0, 5, 0, 5, 1500, 1, 1});
    EXPECT_TRUE (f.limMuted);
    EXPECT_EQ (f.state.leftSelector, 1.0);
}

TEST (LimiterModeInlet, AWiderModePartAlsoSetsTheSubtrahend)
{
    ModeFixture f;
    // With splitCount 2 the last two values form the mode part: the first becomes the selector,
    // the second the subtrahend, and each difference is their difference.
    f.state.splitCount = 2;
    f.inlet.receiveSettingsList ({9, 3, 3}); // mode part [3, 3]: 3 - 3 = 0, mute value 1
    EXPECT_EQ (f.state.leftSelector, 3.0);
    EXPECT_EQ (f.state.subtrahend, 3.0);
    EXPECT_EQ (f.state.difference[0], 0.0);
    EXPECT_EQ (f.state.difference[1], 0.0);
    EXPECT_TRUE (f.limMuted);
}

// Reference coefficient: falls to 0.001 after `samples` samples.
double fallsSixtyDecibelsAfter (double samples)
{
    // log(0.001) is about -6.9078, so this coefficient raised to the power `samples` gives 0.001,
    // which is -60 dB.
    return std::exp (std::log (0.001) / samples);
}

TEST (LimiterSettingsInlet, StartUpListAtTheInitialRate)
{
    LimiterSettings lim;
    LimiterSettingsInlet inlet (lim);
    inlet.receiveList ({0, 0, 5, 0, 5, 1500, 1, 2});

    EXPECT_EQ (lim.inputGain[0], 1.0);
    EXPECT_EQ (lim.inputGain[1], 1.0);
    EXPECT_EQ (lim.crossfade[0], 1.0);
    EXPECT_EQ (lim.crossfade[1], 1.0);
    // At the starting rate of 44100 Hz, 5 ms gives 220.5 samples and 1500 ms gives 66150.
    EXPECT_DOUBLE_EQ (lim.samplesA, 220.5);
    EXPECT_DOUBLE_EQ (lim.samplesB, 66150.0);
    const double a = fallsSixtyDecibelsAfter (0.005 * 44100);
    const double b = fallsSixtyDecibelsAfter (1.5 * 44100);
    EXPECT_NEAR (a, 0.969157, 1e-6); // hand check: exp(-6.9077552789821 / 220.5)
    for (const auto& stage : lim.envelope)
    {
        EXPECT_DOUBLE_EQ (stage.coefficientA, a);
        // Every envelope stage shares coefficient A and stores the reciprocal of coefficient B as
        // its recovery factor.
        EXPECT_DOUBLE_EQ (stage.recoveryFactor, 1.0 / b);
    }
    EXPECT_DOUBLE_EQ (lim.coefficientB, b);
}

TEST (LimiterSettingsInlet, ShortListsChangeOnlyTheInputGain)
{
    LimiterSettings lim;
    LimiterSettingsInlet inlet (lim);
    inlet.receiveList ({0, 0, 5, 0, 5, 1500, 1, 2});
    const auto before = lim;
    inlet.receiveList ({-6, 0, 5, 0});
    // A four-element list changes only the input gain: -6 dB gives 10^(-6/20) ≈ 0.501187 on both
    // channels, while the coefficients and the crossfade stay as before.
    EXPECT_NEAR (lim.inputGain[0], 0.501187, 1e-6);
    EXPECT_EQ (lim.inputGain[1], lim.inputGain[0]);
    EXPECT_EQ (lim.coefficientA, before.coefficientA);
    EXPECT_EQ (lim.coefficientB, before.coefficientB);
    EXPECT_EQ (lim.crossfade, before.crossfade);

    // An empty list leaves the input gain where it was.
    inlet.receiveList ({});
    EXPECT_EQ (lim.inputGain[0], lim.inputGain[1]);
    EXPECT_NEAR (lim.inputGain[0], 0.501187, 1e-6);
}

// The levels step: element 3 the ceiling, 2 the look-ahead, 1 the output gain; a shorter list changes
// only the elements it has.
TEST (LimiterSettingsInlet, LevelsTakeCeilingLookAheadAndOutputGainFromTheElementsPresent)
{
    LimiterSettings lim;
    LimiterSettingsInlet inlet (lim);
    inlet.receiveLevels ({0, 0, 5, 0, 5, 1500, 1, 2});
    EXPECT_EQ (lim.raw, (std::array<double, 8>{0, 0, 5, 0, 5, 1500, 1, 2}));
    // The look-ahead is element 2 converted from ms to samples: 5 ms at 44.1 kHz is 220.5, and 10
    // ms is 441.
    EXPECT_EQ (lim.lookahead, 220.5);
    EXPECT_EQ (lim.ceilingGain, 1.0);
    EXPECT_EQ (lim.outputGain, 1.0);

    inlet.receiveLevels ({-1, -6, 10, -3, 5, 1500, 1, 2});
    EXPECT_EQ (lim.lookahead, 441.0);
    EXPECT_DOUBLE_EQ (lim.ceilingGain, std::pow (10.0, -0.15));
    EXPECT_DOUBLE_EQ (lim.outputGain, std::pow (10.0, -0.3));

    // A two-element list sets only elements 0 and 1, so the output gain returns to 0 dB, while the
    // look-ahead, the ceiling and the rest of raw keep their values.
    inlet.receiveLevels ({6, 0});
    EXPECT_EQ (lim.raw, (std::array<double, 8>{6, 0, 10, -3, 5, 1500, 1, 2}));
    EXPECT_EQ (lim.outputGain, 1.0);
    EXPECT_EQ (lim.lookahead, 441.0);
    EXPECT_DOUBLE_EQ (lim.ceilingGain, std::pow (10.0, -0.15));
}

TEST (LimiterSettingsInlet, ZeroTimeUsesOneSecondInsteadOfZeroSamples)
{
    LimiterSettings lim;
    LimiterSettingsInlet inlet (lim);
    // Both times are 0 here, and both coefficients come out as they would for 44100 samples.
    inlet.receiveList ({0, 0, 0, 0, 0, 0});
    EXPECT_DOUBLE_EQ (lim.coefficientA, fallsSixtyDecibelsAfter (44100));
    EXPECT_DOUBLE_EQ (lim.coefficientB, fallsSixtyDecibelsAfter (44100));
}

// A host rate change re-applies the kept list, so the envelope times stay the same in milliseconds.
TEST (LimiterSettingsInlet, ANewRateRecomputesTheCoefficients)
{
    LimiterSettings lim;
    LimiterSettingsInlet inlet (lim);
    // Setting the rate with no list yet leaves coefficientA at 0, but the rate is kept: the first
    // list then uses 48 kHz.
    inlet.setSampleRate (48000); // no list yet: nothing to recompute
    EXPECT_EQ (lim.coefficientA, 0.0);

    inlet.receiveList ({-3, 0, 5, 0, 5, 1500, 1, 2});
    EXPECT_DOUBLE_EQ (lim.coefficientA, fallsSixtyDecibelsAfter (0.005 * 48000));
    inlet.setSampleRate (96000);
    // 5 ms at 96 kHz is 480 samples, and the -3 dB input gain, 10^(-3/20) ≈ 0.707946, survives the
    // rate change.
    EXPECT_DOUBLE_EQ (lim.samplesA, 480.0);
    EXPECT_DOUBLE_EQ (lim.envelope[1].coefficientA, fallsSixtyDecibelsAfter (0.005 * 96000));
    EXPECT_DOUBLE_EQ (lim.envelope[0].recoveryFactor, 1.0 / fallsSixtyDecibelsAfter (1.5 * 96000));
    EXPECT_NEAR (lim.inputGain[0], 0.707946, 1e-6);
}

} // namespace
} // namespace RNBO
