#include "patch/core/PreDiffuser.h"
#include "patch/store/ListTables.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace RNBO
{
namespace
{
using test::impulse;
using test::runUnit;
using test::Signal;

// A pre-diffuser after initialise and a first prepare at 44.1 kHz.
struct Diffuser
{
    Diffuser() { test::prepareUnit (unit, 44100.0); }
    PreDiffuser unit{"pre-B"};
};

struct Case
{
    const char* name;
    double selector;
    double control;
    std::optional<std::array<double, 3>> settings; // delay scale, gain scale, output gain
    std::map<std::size_t, double> taps;            // the same on both channels
};

constexpr std::size_t length = 2000;

// Allpass taps of an impulse: -g at 0, then (1 - g^2) g^(m-1) at m x D, each times the output gain.
std::map<std::size_t, double> allpassTaps (std::size_t d, double g, double level)
{
    std::map<std::size_t, double> taps{{0, -g * level}};
    double tap = (1.0 - g * g) * level;
    for (std::size_t at = d; at < length; at += d, tap *= g)
        taps[at] = tap;
    return taps;
}

TEST (PreDiffuser, ImpulseResponsesFollowTheControlAndTheSettings)
{
    const Case cases[] = {
        {"size 1", 1.0, 1.0, std::array{10.0, 1.0, 0.5}, allpassTaps (441, 0.625, 0.5)},
        {"size 2: gain limited", 1.0, 2.0, std::array{10.0, 1.0, 0.5}, allpassTaps (882, 0.99, 0.5)},
        {"selector 2 ignores the control", 2.0, 1.0, std::array{10.0, 1.0, 0.5}, {{1, 0.5}}},
        {"selector 0", 0.0, 1.0, std::array{10.0, 1.0, 0.5}, {{1, 0.5}}},
        {"initial settings", 1.0, 1.0, std::nullopt, {{1, 1.0}}},
        {"negative control", 1.0, -1.0, std::array{10.0, 1.0, 1.0}, {{1, 1.0}}},
    };
    for (const auto& c : cases)
    {
        Diffuser d;
        auto& unit = d.unit;
        unit.setRouteSelector (c.selector);
        if (c.settings)
        {
            unit.setSetting (1, (*c.settings)[0]);
            unit.setSetting (2, (*c.settings)[1]);
            unit.setSetting (3, (*c.settings)[2]);
        }
        const auto out = runUnit (unit, {impulse (length), impulse (length), Signal (length, c.control)}, 2);
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::size_t n = 0; n < length; ++n)
            {
                const auto it = c.taps.find (n);
                EXPECT_NEAR (out[ch][n], it == c.taps.end() ? 0.0 : it->second, 1e-12)
                    << c.name << ", channel " << ch + 1 << ", sample " << n;
            }
    }
}

// The stored lists give gain 0: a pure, interpolated delay of size x 17 ms.
TEST (PreDiffuser, ZeroGainScaleIsAFractionalDelay)
{
    Diffuser d;
    auto& unit = d.unit;
    unit.setSetting (1, 17.0);
    unit.setSetting (2, 0.0);
    unit.setSetting (3, 1.0);
    const auto out = runUnit (unit, {impulse (1000), Signal (1000, 0.0), Signal (1000, 1.0)}, 2);
    EXPECT_NEAR (out[0][749], 0.3, 1e-9); // 749.7 samples: 0.3 on 749, 0.7 on 750
    EXPECT_NEAR (out[0][750], 0.7, 1e-9);
    EXPECT_EQ (out[1], Signal (1000, 0.0)) << "channel 2 had no input";
}

TEST (PreDiffuser, APrepareAtTheSameRateKeepsTheTailAndANewRateClearsIt)
{
    for (const auto& [rate, kept] : {std::pair{44100.0, true}, std::pair{48000.0, false}})
    {
        Diffuser d;
        auto& unit = d.unit;
        unit.setSetting (1, 10.0);
        runUnit (unit, {impulse (100), Signal (100, 0.0), Signal (100, 1.0)}, 2);
        unit.prepareToProcess (rate, 64, false);
        const auto out = runUnit (unit, {Signal (1000, 0.0), Signal (1000, 0.0), Signal (1000, 1.0)}, 2);
        const std::size_t at = rate == 44100.0 ? 341 : 380; // 10 ms after the impulse at the old rate
        EXPECT_EQ (out[0][at] != 0.0, kept) << rate;
    }
}

// The lines are sized for the longest delay: every delay scale the stores hold, times the largest size
// the Size parameter gives, is within it, and that delay sounds in full at the highest rate (an impulse
// through a gain-0 all-pass comes out exactly that many samples later, not at some shorter line's end).
TEST (PreDiffuser, TheLongestDelayTheStoresCanAskSoundsInFull)
{
    constexpr double largestSize = 1.6; // Size at 100 %
    double longestScale = 0.0;
    for (const char* path : {"STORE/s[1]", "STORE/s[2]", "STORE/s[3]"})
    {
        const StoreTable* table = findStoreTable (path);
        ASSERT_NE (table, nullptr) << path;
        for (const auto& box : table->boxes)
            if (box.size > 0)
                longestScale = std::max (longestScale, box.values[0]);
    }
    EXPECT_GT (longestScale, 0.0);
    EXPECT_LE (longestScale * largestSize, PreDiffuser::longestDelayMs);

    for (const char* place : {"pre-A", "pre-B", "pre-C"})
        for (const double rate : {44100.0, 192000.0})
        {
            PreDiffuser unit{place};
            test::prepareUnit (unit, rate);
            unit.setSetting (1, longestScale);
            unit.setSetting (2, 0.0);
            unit.setSetting (3, 1.0);
            const double d = longestScale * largestSize * rate * 0.001;
            const auto at = static_cast<std::size_t> (std::floor (d));
            const std::size_t length = at + 100;
            const auto out =
                runUnit (unit, {impulse (length), impulse (length), Signal (length, largestSize)}, 2);
            const double fraction = d - static_cast<double> (at);
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                EXPECT_NEAR (out[ch][at], 1.0 - fraction, 1e-9) << place << " " << rate << " " << ch;
                EXPECT_NEAR (out[ch][at + 1], fraction, 1e-9) << place << " " << rate << " " << ch;
            }
        }
}

// A size that holds, moves, holds again and once is NaN: in any cut of blocks, and with the outputs written
// over the inputs, the unit gives sample for sample what two all-passes stepped one sample at a time give
// on the size as its follower gives it.
TEST (PreDiffuser, HeldAndMovingSizesGiveThePerSampleAllpasses)
{
    constexpr std::size_t length = 3000;
    Signal left (length), right (length), size (length, 1.0);
    for (std::size_t n = 0; n < length; ++n)
    {
        left[n] = std::sin (0.37 * static_cast<double> (n)) * (n % 7 == 0 ? 1.0 : 0.25);
        right[n] = std::cos (0.11 * static_cast<double> (n) * static_cast<double> (n % 5));
        if (n >= 1000)
            size[n] = n < 1500 ? 1.0 - 0.5 * static_cast<double> (n - 1000) / 500.0 : 0.5;
    }
    size[2100] = std::numeric_limits<double>::quiet_NaN();

    // Lines of the unit's size: a delay's fraction is taken against the line's size, so other sizes
    // differ in the last bits.
    std::array<AllpassFilter, 2> reference;
    for (auto& a : reference)
        a.prepare (ProcessSpec{44100.0, 64}, PreDiffuser::longestDelayMs);
    DelayTimeFollower follower;
    follower.prepare (44100.0, 0.0); // unbounded, as the unit's
    Signal expectedL (length), expectedR (length);
    for (std::size_t n = 0; n < length; ++n)
    {
        double lagged = 0.0;
        const double c = *follower.follow (&size[n], &lagged, 1, true);
        expectedL[n] = reference[0].process (left[n], c * 10.0, c / 1.6 * 0.8) * 0.5;
        expectedR[n] = reference[1].process (right[n], c * 10.0, c / 1.6 * 0.8) * 0.5;
    }

    for (const std::size_t block : {1, 61, 64, 200, 512})
        for (const bool overInputs : {false, true})
        {
            Diffuser d;
            d.unit.setSetting (1, 10.0);
            d.unit.setSetting (2, 0.8);
            d.unit.setSetting (3, 0.5);
            Signal l = left, r = right;
            Signal outL (length), outR (length);
            for (std::size_t from = 0; from < length; from += block)
            {
                const double* ins[3] = {l.data() + from, r.data() + from, size.data() + from};
                double* outs[2] = {(overInputs ? r : outL).data() + from,
                                   (overInputs ? l : outR).data() + from};
                d.unit.process (ins, 3, outs, 2, std::min (block, length - from));
            }
            EXPECT_EQ (overInputs ? r : outL, expectedL)
                << "blocks of " << block << (overInputs ? ", over" : "");
            EXPECT_EQ (overInputs ? l : outR, expectedR)
                << "blocks of " << block << (overInputs ? ", over" : "");
        }
}

// A tone through a pre-diffuser whose size, held while the tone plays, grows in a straight line: the
// growing delays lower the pitch while they move, so the output's second difference could only rise
// above the held one's at the corners of the line, where the delays start and stop moving. It must not.
TEST (PreDiffuser, ASizeThatMovesInAStraightLineMakesNoClick)
{
    constexpr double rate = 44100.0;
    constexpr std::size_t length = 12000, block = 64;
    const double w = 2.0 * 3.141592653589793 * 220.0 / rate;
    for (const auto& [from, to] : {std::pair{0.5, 1.0}, std::pair{0.2, 0.7}})
    {
        Diffuser d;
        d.unit.setSetting (1, 10.0);
        d.unit.setSetting (2, 0.8);
        d.unit.setSetting (3, 0.5);
        Signal tone (length), size (length), outL (length), outR (length);
        for (std::size_t n = 0; n < length; ++n)
        {
            tone[n] = 0.5 * std::sin (w * static_cast<double> (n));
            const double t = std::clamp ((static_cast<double> (n) - 4000.0) / 1000.0, 0.0, 1.0);
            size[n] = from + (to - from) * t;
        }
        for (std::size_t at = 0; at < length; at += block)
        {
            const double* ins[3] = {tone.data() + at, tone.data() + at, size.data() + at};
            double* outs[2] = {outL.data() + at, outR.data() + at};
            d.unit.process (ins, 3, outs, 2, std::min (block, length - at));
        }
        auto roughness = [&] (std::size_t a, std::size_t b)
        {
            double worst = 0.0;
            for (std::size_t n = a; n < b; ++n)
                worst = std::max (worst, std::abs (outL[n + 1] - 2.0 * outL[n] + outL[n - 1]));
            return worst;
        };
        const double held = std::max (roughness (3000, 4000), roughness (10000, 11000));
        const double moving = roughness (4000, 10000);
        EXPECT_LT (moving, 2.0 * held) << from << " to " << to << ": " << moving << " against " << held;
    }
}

} // namespace
} // namespace RNBO
