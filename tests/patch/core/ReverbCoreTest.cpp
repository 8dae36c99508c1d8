#include "patch/core/CoreRig.h"

#include "platform/rnbo/RNBO_PatcherState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using RNBO::test::CoreRig;
using Audio = std::array<std::vector<double>, 4>;

struct Fingerprint
{
    std::size_t n;
    int output; // 1-based
    double value;
};

// An impulse on channel 1 at 48 kHz, size 1, comb control 1, decay 0.5, open damping, no modulation,
// level 0.4: the first samples of the recirculating network through the combs, the 22.58 ms all-pass
// read between samples 1083 and 1084, and the first comb echo 110 ms later.
TEST (ReverbCore, ImpulseOnChannelOneGivesItsFingerprint)
{
    CoreRig rig;
    rig.run (7000, Audio{{{1.0}, {}, {}, {}}});
    const Fingerprint cases[] = {
        {0, 1, -0.12425},     {0, 2, -0.12425},    {0, 4, -0.00310625}, {0, 8, 0.00931875},
        {1083, 1, 0.014484},  {1083, 2, 0.014484}, {1084, 1, 0.076041}, {1084, 2, 0.076041},
        {5280, 1, -0.308140}, {5280, 2, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (rig.out[static_cast<std::size_t> (c.output - 1)][c.n], c.value, 5e-7)
            << "n " << c.n << " out" << c.output;
    for (int output : {3, 5, 6, 7})
        EXPECT_EQ (rig.out[static_cast<std::size_t> (output - 1)][0], 0.0) << "out" << output;

    for (std::size_t n = 0; n < 6000; ++n)
        ASSERT_EQ (rig.out[2][n], 0.0) << "out3 before its 125 ms tap, n " << n;
    EXPECT_NE (rig.out[2][6000], 0.0);
    for (std::size_t n = 0; n < rig.out[4].size(); ++n)
        for (std::size_t k : {4u, 5u, 6u})
            ASSERT_EQ (rig.out[k][n], 0.0) << "out" << k + 1 << " n " << n;
}

TEST (ReverbCore, ImpulseOnChannelTwoIsTheMirrorImage)
{
    CoreRig rig;
    rig.run (7000, Audio{{{}, {1.0}, {}, {}}});
    EXPECT_NEAR (rig.out[4][0], -0.12425, 5e-7);
    EXPECT_NEAR (rig.out[5][0], -0.12425, 5e-7);
    EXPECT_NEAR (rig.out[3][0], 0.00931875, 5e-7);
    EXPECT_NEAR (rig.out[7][0], -0.00310625, 5e-7);
    for (std::size_t n = 0; n < rig.out[0].size(); ++n)
        for (std::size_t k : {0u, 1u, 2u})
            ASSERT_EQ (rig.out[k][n], 0.0) << "out" << k + 1 << " n " << n;
}

// The noise sources only move delay times: with silence in, nothing comes out, however they move.
TEST (ReverbCore, SilenceInGivesExactSilenceOutWhileTheDelaysAreModulated)
{
    CoreRig rig;
    rig.controls.depth = 5.0;
    rig.controls.cutoff = 3000.0;
    rig.setCrossFeed (1.0);
    rig.run (20000);
    for (const auto& output : rig.out)
        for (double v : output)
            ASSERT_EQ (v, 0.0);
}

// Room 2 reaches the combs through the pass-through sums whether the cross-feed is on or off; the
// cross-feed decides whether it also enters the recirculating networks.
TEST (ReverbCore, CrossFeedSwitchDecidesWhetherRoomTwoEntersTheRecirculatingNetworks)
{
    const Audio room2Left{{{}, {}, {1.0}, {}}};
    CoreRig off, on;
    on.setCrossFeed (1.0);
    off.run (12000, room2Left);
    on.run (12000, room2Left);
    auto energy = [] (const std::vector<double>& v)
    {
        double e = 0.0;
        for (double x : v)
            e += x * x;
        return e;
    };
    // Outputs 5 to 7 come only from recirculatingNetR and the right diffusion network, which hears nothing here.
    for (std::size_t k : {4u, 5u, 6u})
        EXPECT_EQ (energy (off.out[k]), 0.0) << "out" << k + 1;
    EXPECT_GT (energy (on.out[4]), 0.0) << "the cross-feed reaches gen_02";
    EXPECT_GT (energy (off.out[0]), 0.0) << "the diffusion output reaches CombL~ directly";
    EXPECT_NE (energy (off.out[0]), energy (on.out[0]));
}

// +12 dB noise on all four inputs, longest decay, cross-feed on, modulation on, for 60 s of audio.
TEST (ReverbCore, LoudNoiseAtLongestDecayStaysFiniteAndBounded)
{
    CoreRig rig;
    rig.controls = {1.6, 1.0, 0.8, 20000.0, 2.0, 0.8};
    rig.setCrossFeed (1.0);
    std::mt19937 gen (3);
    const double amplitude = std::pow (10.0, 12.0 / 20.0);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    const std::size_t chunk = 48000;
    double peak = 0.0;
    for (int second = 0; second < 60; ++second)
    {
        Audio audio;
        for (auto& channel : audio)
        {
            channel.resize (chunk);
            for (auto& x : channel)
                x = d (gen);
        }
        for (auto& output : rig.out)
            output.clear();
        rig.run (chunk, audio);
        for (const auto& output : rig.out)
            for (double v : output)
            {
                ASSERT_TRUE (std::isfinite (v)) << "second " << second;
                peak = std::max (peak, std::abs (v));
            }
    }
    EXPECT_LT (peak, 100.0);
    EXPECT_GT (peak, 1.0) << "the tail is loud, not silent";
}

// A sample that is no number, from a faulty source upstream, costs at most the block it arrives in: the
// core's state is cleared, so from the next block on it behaves exactly like a core that ran silence all
// along (the noise sources run on in both), and what comes next is reverberated again.
TEST (ReverbCore, ANonFiniteInputSampleCostsAtMostItsBlock)
{
    struct Case
    {
        std::size_t channel;
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{0, nan}, {1, inf}, {2, -inf}, {3, nan}};
    const std::size_t arrival = 2010, nextBlock = 2048; // blocks of 64
    for (const auto& c : cases)
    {
        CoreRig poisoned, quiet;
        for (auto* rig : {&poisoned, &quiet})
        {
            rig->controls.depth = 2.0;
            rig->controls.cutoff = 5000.0;
            rig->setCrossFeed (1.0);
        }
        std::mt19937 gen (11);
        std::uniform_real_distribution<double> d (-1.0, 1.0);
        Audio noise;
        for (auto& channel : noise)
        {
            channel.resize (nextBlock);
            for (auto& x : channel)
                x = d (gen);
        }
        noise[c.channel][arrival] = c.value;
        poisoned.run (4096, noise);
        quiet.run (4096);
        const Audio probe{{{1.0}, {-1.0}, {0.5}, {0.5}}};
        poisoned.run (8000, probe);
        quiet.run (8000, probe);

        bool sounds = false;
        for (std::size_t k = 0; k < poisoned.out.size(); ++k)
        {
            const auto& heard = poisoned.out[k];
            const auto& expected = quiet.out[k];
            for (std::size_t n = nextBlock; n < heard.size(); ++n)
            {
                ASSERT_TRUE (std::isfinite (heard[n]))
                    << "input " << c.channel + 1 << ", out" << k + 1 << " n " << n;
                ASSERT_EQ (heard[n], expected[n])
                    << "input " << c.channel + 1 << ", out" << k + 1 << " n " << n;
                sounds = sounds || heard[n] != 0.0;
            }
        }
        EXPECT_TRUE (sounds) << "input " << c.channel + 1 << ": the probe was not reverberated";
    }
}

// A quick move of size goes in steps the lines fade, the last one too, however small a part of the delay
// it is: the 50 ms ramp from 1.45 to 1.5 at 48 kHz ends with a step of 0.49 % (56 samples of the longest
// comb), under the ratio by which a line tells a jump from a glide of its delay. On a steady 440 Hz tone
// the output's largest second difference over the move stays within 2x of the held tone's (that step read
// straight shows at over 4x).
TEST (ReverbCore, ASizeMoveWhoseLastStepIsASmallPartOfTheDelayMakesNoClick)
{
    constexpr double rate = 48000.0, pi = 3.141592653589793;
    constexpr std::size_t block = 64, held = 48000, ramp = 2400, after = 24000;
    CoreRig rig;
    rig.controls.size = 1.45;
    std::size_t at = 0;
    const auto runBlock = [&]
    {
        Audio tone;
        for (auto& channel : tone)
            for (std::size_t i = 0; i < block; ++i)
                channel.push_back (0.5 * std::sin (2.0 * pi * 440.0 * static_cast<double> (at + i) / rate));
        rig.run (block, tone, block);
        at += block;
    };
    while (at < held)
        runBlock();
    for (std::size_t k = 0; at < held + ramp; ++k)
    {
        // A ramp generator's output in block steps: the core's followers take it as a straight ramp.
        rig.controls.size = 1.45 + 0.05 * std::min (1.0, static_cast<double> ((k + 1) * block) / ramp);
        runBlock();
    }
    while (at < held + ramp + after)
        runBlock();
    const auto roughness = [&] (std::size_t from, std::size_t to)
    {
        double worst = 0.0;
        for (const auto& y : rig.out)
            for (std::size_t i = from; i + 1 < to; ++i)
                worst = std::max (worst, std::abs (y[i + 1] - 2.0 * y[i] + y[i - 1]));
        return worst;
    };
    const double steady =
        std::max (roughness (held - 9600, held), roughness (held + ramp + after - 9600, held + ramp + after));
    EXPECT_LE (roughness (held, held + ramp + after - 9600), 2.0 * steady);
}

// A second prepare with the same rate and block size keeps every line: the run continues as if
// nothing happened, modulation included.
TEST (ReverbCore, PrepareWithUnchangedSettingsKeepsTheTail)
{
    CoreRig reference, reprepared;
    for (auto* rig : {&reference, &reprepared})
    {
        rig->controls.depth = 2.0;
        rig->controls.cutoff = 5000.0;
        rig->run (3000, Audio{{{1.0}, {0.5}, {0.25}, {0.125}}});
    }
    reprepared.core.prepareToProcess (48000, 64, false);
    reference.run (9000);
    reprepared.run (9000);
    EXPECT_EQ (reference.out, reprepared.out);
    EXPECT_EQ (reprepared.core.setupCount(), 1u);
}

// A new rate clears all lines and the combs, but the noise sources run on: after the change the core
// behaves exactly like one that ran the same number of samples of silence at the new rate.
TEST (ReverbCore, NewRateClearsTheLinesButTheNoiseRunsOn)
{
    CoreRig changed (48000), steady (44100), fresh (44100);
    for (auto* rig : {&changed, &steady, &fresh})
        rig->controls.depth = 3.0;
    changed.run (4000, Audio{{{1.0}, {1.0}, {1.0}, {1.0}}});
    steady.run (4000);
    changed.core.prepareToProcess (44100, 64, false);

    const Audio probe{{{1.0}, {-1.0}, {0.5}, {0.5}}};
    for (auto* rig : {&changed, &steady, &fresh})
    {
        for (auto& output : rig->out)
            output.clear();
        rig->run (8000, probe);
    }
    EXPECT_EQ (changed.out, steady.out);
    EXPECT_NE (changed.out, fresh.out) << "a core whose noise starts afresh differs";
}

// The damping states are not part of the lines: with a low cut-off, what they hold at a rate change
// still sounds afterwards, while an open filter holds nothing.
TEST (ReverbCore, NewRateKeepsTheDampingStates)
{
    for (const double cutoff : {100.0, 1e9})
    {
        CoreRig rig;
        rig.controls.cutoff = cutoff;
        rig.run (2000, Audio{{{1.0}, {1.0}, {1.0}, {1.0}}});
        rig.core.prepareToProcess (44100, 64, false);
        for (auto& output : rig.out)
            output.clear();
        rig.run (8000);
        bool sounds = false;
        for (const auto& output : rig.out)
            for (double v : output)
                sounds = sounds || v != 0.0;
        EXPECT_EQ (sounds, cutoff == 100.0) << "cut-off " << cutoff;
    }
}

TEST (ReverbCore, PresetStateHoldsOneSubStatePerChildUnderTheChildStatesKeyAndNothingElse)
{
    CoreRig rig;
    RNBO::PatcherState state;
    rig.core.savePresetState (state);
    EXPECT_EQ (state.names(), std::vector<std::string>{"__sps"});
    const auto& children = std::as_const (state).getSubState ("__sps");
    const std::vector<std::string> expected{"CombL~",    "CombR~",    "Shuffle~",
                                            "p_obj-287", "p_obj-288", "p_obj-290"};
    EXPECT_EQ (children.names(), expected);
    for (const auto& name : expected)
        EXPECT_TRUE (children.isSubState (name.c_str())) << name;
}

} // namespace
