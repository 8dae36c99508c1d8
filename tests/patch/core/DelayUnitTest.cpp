#include "patch/core/DelayUnit.h"
#include "patch/objects/MessageTags.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <numbers>
#include <tuple>

namespace RNBO
{
namespace
{
using test::impulse;
using test::runUnit;
using test::Signal;

struct Unit
{
    explicit Unit (double rate = 48000.0) { test::prepareUnit (unit, rate); }
    DelayUnit unit{"p_obj-47", "gen_09", {0.0, 1500.0, 0.446684, 0.75}};
};

// Silence long enough for a change to glide to its end and for earlier echoes to die away.
void settle (Unit& u)
{
    runUnit (u.unit, {Signal (6000, 0.0), Signal (6000, 0.0)}, 2);
}

Signal noise (std::size_t length)
{
    Signal s (length);
    for (std::size_t i = 0; i < length; ++i)
        s[i] = std::sin (0.37 * static_cast<double> (i)) + 0.25 * std::cos (1.9 * static_cast<double> (i));
    return s;
}

// Every sample of out against the expected taps, 0 elsewhere.
void expectTaps (const Signal& out, const std::map<std::size_t, double>& taps, const char* which)
{
    for (std::size_t n = 0; n < out.size(); ++n)
    {
        const auto it = taps.find (n);
        EXPECT_NEAR (out[n], it == taps.end() ? 0.0 : it->second, 1e-12) << which << " at " << n;
    }
}

TEST (DelayUnit, ImpulseOnInputOnePingPongsWithHalvingAlternatingArrivals)
{
    Unit u;
    u.unit.receiveList (list{0.0, 1e7, 1.0, 2.0});
    const auto out = runUnit (u.unit, {impulse (400), Signal (400, 0.0)}, 2);
    expectTaps (out[0], {{0, 1.0}, {240, 0.25}}, "out1");
    expectTaps (out[1], {{96, -0.5}, {384, -0.125}}, "out2");
}

// A settings list longer than the unit's lists (only an outside "listin" sends one) is cut, not grown
// into: its first four values act as the list alone would.
TEST (DelayUnit, ALongSettingsListActsByItsFirstValuesWithoutGrowingTheKeptList)
{
    Unit u;
    const Index room = u.unit.lastList().getCapacity();
    list settings{0.0, 1e7, 1.0, 2.0};
    while (settings.size() < 40)
        settings.push (7.0);
    u.unit.receiveList (settings);
    EXPECT_EQ (u.unit.lastList().getCapacity(), room);
    const auto out = runUnit (u.unit, {impulse (400), Signal (400, 0.0)}, 2);
    expectTaps (out[0], {{0, 1.0}, {240, 0.25}}, "out1");
    expectTaps (out[1], {{96, -0.5}, {384, -0.125}}, "out2");
}

TEST (DelayUnit, InputTwoTakesTheMirrorPath)
{
    Unit u;
    u.unit.receiveList (list{0.0, 1e7, 1.0, 2.0});
    const auto out = runUnit (u.unit, {Signal (400, 0.0), impulse (400)}, 2);
    expectTaps (out[0], {{96, -0.5}, {384, -0.125}}, "out1");
    expectTaps (out[1], {{0, 1.0}, {240, 0.25}}, "out2");
}

TEST (DelayUnit, PassesItsInputUnchangedUntilSomethingUnmutesIt)
{
    Unit u;
    const Signal left = noise (300), right = noise (300);
    const auto out = runUnit (u.unit, {left, right}, 2);
    EXPECT_EQ (out[0], left);
    EXPECT_EQ (out[1], right);
}

// Times are limited to 1 to 10 ms: the first arrival on output 2 shows the time used.
TEST (DelayUnit, TimeIsLimitedToOneToTenMilliseconds)
{
    const std::map<double, std::size_t> firstArrival{
        {0.75, 48}, {0.0, 48}, {2.5, 120}, {10.0, 480}, {25.0, 480}};
    for (const auto& [ms, at] : firstArrival)
    {
        Unit u;
        u.unit.receiveList (list{0.0, 1e7, 1.0, ms});
        const auto out = runUnit (u.unit, {impulse (600), Signal (600, 0.0)}, 2);
        EXPECT_NEAR (out[1][at], -0.5, 1e-12) << ms << " ms";
        EXPECT_EQ (out[1][at - 1], 0.0) << ms << " ms";
    }
}

TEST (DelayUnit, CutoffSmoothsEachArrivalAndGainScalesIt)
{
    Unit u;
    u.unit.receiveList (list{0.0, 1000.0, 0.5, 2.0});
    const auto out = runUnit (u.unit, {impulse (200), Signal (200, 0.0)}, 2);
    const double k = std::exp (-2.0 * std::numbers::pi * 1000.0 / 48000.0);
    // The arrival at 96 enters the one-pole: (1 - k) x -0.5 x gain, then decays by k.
    EXPECT_NEAR (out[1][96], (1.0 - k) * -0.5 * 0.5, 1e-12);
    EXPECT_NEAR (out[1][97], k * (1.0 - k) * -0.5 * 0.5, 1e-12);
}

// The head of a list mutes; absent tail elements keep the settings. (A sounding unit glides to each
// change: each is heard once it has settled.)
TEST (DelayUnit, ListHeadSwitchesAndShortTailsKeepSettings)
{
    Unit u;
    u.unit.receiveList (list{0.0, 1e7, 1.0, 2.0});
    u.unit.receiveList (list{1.0});
    auto out = runUnit (u.unit, {impulse (200), Signal (200, 0.0)}, 2);
    EXPECT_EQ (out[1][96], 0.0) << "[1] mutes";
    u.unit.receiveList (list{});
    settle (u);
    out = runUnit (u.unit, {impulse (200), Signal (200, 0.0)}, 2);
    EXPECT_NEAR (out[1][96], -0.5, 1e-12) << "an empty list unmutes and keeps cutoff, gain and time";
    u.unit.receiveList (list{0.0, 1e7, 0.25});
    settle (u);
    out = runUnit (u.unit, {impulse (200), Signal (200, 0.0)}, 2);
    EXPECT_NEAR (out[1][96], -0.125, 1e-12) << "a shorter tail keeps the time";
    u.unit.receiveList (list{std::nan ("")});
    settle (u);
    out = runUnit (u.unit, {impulse (200), Signal (200, 0.0)}, 2);
    EXPECT_EQ (out[1][96], 0.0) << "a NaN head counts as not 0";
}

TEST (DelayUnit, CrosstalkToggleMutesAndALaterListReenables)
{
    Unit u;
    u.unit.receiveList (list{0.0, 1e7, 1.0, 2.0});
    u.unit.setCrosstalkToggle (1.0);
    auto out = runUnit (u.unit, {impulse (200), Signal (200, 0.0)}, 2);
    EXPECT_EQ (out[1][96], 0.0);
    u.unit.receiveList (list{0.0, 1e7, 1.0, 2.0});
    settle (u);
    out = runUnit (u.unit, {impulse (200), Signal (200, 0.0)}, 2);
    EXPECT_NEAR (out[1][96], -0.5, 1e-12);
}

// Once the unit has sounded, muting, unmuting and new settings glide: on a steady tone the output's
// second difference never jumps (a switch that cuts the echo in or out clicks), and the output ends on
// what the new setting gives.
TEST (DelayUnit, ASoundingUnitSwitchesWithoutAJump)
{
    constexpr std::size_t length = 4800;
    Signal tone (length);
    for (std::size_t i = 0; i < length; ++i)
        tone[i] = 0.5 * std::sin (2.0 * std::numbers::pi * 440.0 * static_cast<double> (i) / 48000.0);
    auto roughness = [] (const Signal& x)
    {
        double worst = 0.0;
        for (std::size_t i = 1; i + 1 < x.size(); ++i)
            worst = std::max (worst, std::abs (x[i + 1] - 2.0 * x[i] + x[i - 1]));
        return worst;
    };
    using Change = void (*) (DelayUnit&);
    const std::pair<const char*, Change> changes[] = {
        {"mute", [] (DelayUnit& d) { d.setCrosstalkToggle (1.0); }},
        {"list mute", [] (DelayUnit& d) { d.receiveList (list{1.0}); }},
        {"gain", [] (DelayUnit& d) { d.receiveList (list{0.0, 1000.0, 0.05, 2.0}); }},
        {"cutoff", [] (DelayUnit& d) { d.receiveList (list{0.0, 12000.0, 0.9, 2.0}); }},
        {"time", [] (DelayUnit& d) { d.receiveList (list{0.0, 1000.0, 0.9, 9.0}); }},
    };
    for (const auto& [name, change] : changes)
    {
        Unit u;
        u.unit.receiveList (list{0.0, 1000.0, 0.9, 2.0});
        const auto before = runUnit (u.unit, {tone, tone}, 2);
        change (u.unit);
        const auto after = runUnit (u.unit, {tone, tone}, 2);
        const double settled = std::max (roughness (before[1]), roughness (after[1]));
        Signal around (before[1].end() - 100, before[1].end());
        around.insert (around.end(), after[1].begin(), after[1].begin() + 600);
        EXPECT_LT (roughness (around), 1.5 * settled) << name;
    }
}

// A muted unit that comes back resumes with the echo its lines held, faded in.
TEST (DelayUnit, AMutedUnitResumesWithTheEchoItHeld)
{
    Unit u;
    u.unit.receiveList (list{0.0, 1e7, 1.0, 2.0});
    u.unit.setCrosstalkToggle (1.0); // before the unit sounds: muted at once
    runUnit (u.unit, {impulse (50), Signal (50, 0.0)}, 2);
    u.unit.setCrosstalkToggle (0.0);
    settle (u);
    runUnit (u.unit, {impulse (50), Signal (50, 0.0)}, 2); // the impulse is inside the lines
    u.unit.setCrosstalkToggle (1.0);
    settle (u); // faded out, then frozen
    u.unit.setCrosstalkToggle (0.0);
    const auto out = runUnit (u.unit, {Signal (1000, 0.0), Signal (1000, 0.0)}, 2);
    double heard = 0.0;
    for (const double v : out[1])
        heard = std::max (heard, std::abs (v));
    EXPECT_GT (heard, 1e-6);
}

TEST (DelayUnit, MessagesReachTheToggleAndTheMessageBox)
{
    Unit u;
    u.unit.onNumberMessage (tags::valin, tagHash ("p_obj-47/toggle_obj-2"), 0.0, 3.0);
    EXPECT_EQ (u.unit.crosstalkToggle.value(), 1.0);
    u.unit.onNumberMessage (tags::listin, tagHash ("p_obj-47/message_obj-3"), 0.0, 7.0);
    EXPECT_EQ (u.unit.startListBox.contents(), (list{7.0}));
    u.unit.onListMessage (tags::listin, tagHash ("p_obj-47/message_obj-3"), 0.0, list{1.0, 2.0});
    EXPECT_EQ (u.unit.startListBox.contents(), (list{1.0, 2.0}));
    u.unit.onNumberMessage (tags::valin, tagHash ("p_obj-73/toggle_obj-2"), 0.0, 0.0);
    EXPECT_EQ (u.unit.crosstalkToggle.value(), 1.0) << "another unit's toggle";
    EXPECT_STREQ (u.unit.tagToName (tagHash ("p_obj-47/toggle_obj-2")), "p_obj-47/toggle_obj-2");
}

TEST (DelayUnit, PrepareClearsTheLinesOnlyOnANewRateOrBlockSize)
{
    for (const auto& [rate, block, cleared] :
         {std::tuple{48000.0, 64, false}, std::tuple{44100.0, 64, true}, std::tuple{48000.0, 128, true}})
    {
        Unit u;
        u.unit.receiveList (list{0.0, 1e7, 1.0, 2.0});
        runUnit (u.unit, {impulse (50), Signal (50, 0.0)}, 2);
        u.unit.prepareToProcess (rate, static_cast<Index> (block), false);
        const auto out = runUnit (u.unit, {Signal (100, 0.0), Signal (100, 0.0)}, 2);
        double held = 0.0;
        for (const auto& channel : out)
            for (const double v : channel)
                held = std::max (held, std::fabs (v));
        EXPECT_EQ (held == 0.0, cleared) << rate << " Hz, block " << block;
    }
}

} // namespace
} // namespace RNBO
