#include "patch/output/Limiter.h"

#include "OutputTestSupport.h"

#include <gtest/gtest.h>

namespace RNBO
{
namespace
{

using test::UnitOwner;

constexpr Index block = 512;
const list startUpList{0, 0, 5, 0, 5, 1500, 1, 2};

// lim as the output section starts it (initialise, set up, allocate, prepare), with a settings list
// delivered through STORE's limiter inlets, and unmuted.
struct Lim
{
    UnitOwner owner;
    LookaheadLimiter lim{owner.patcher};
    LimiterSettingsInlet inlet{lim.settings};
    std::vector<double> out0, out1, gains;

    explicit Lim (const list& settings = startUpList, double rate = 44100.0)
    {
        owner.start (rate, block);
        inlet.setSampleRate (rate);
        inlet.receiveLevels (settings);
        inlet.receiveList (settings);
        lim.muted = false;
    }

    void run (const std::vector<double>& in0, const std::vector<double>& in1)
    {
        out0.assign (in0.size(), -9.0);
        out1.assign (in0.size(), -9.0);
        gains.assign (in0.size(), -9.0);
        for (std::size_t from = 0; from < in0.size(); from += block)
        {
            const Index n = std::min<Index> (block, in0.size() - from);
            const double* ins[2] = {in0.data() + from, in1.data() + from};
            double* outs[3] = {out0.data() + from, out1.data() + from, gains.data() + from};
            lim.process (ins, outs, n);
        }
    }
};

TEST (LookaheadLimiter, StartUpValuesAt44100)
{
    Lim l;
    EXPECT_EQ (l.lim.settings.lookahead, 220.5);
    EXPECT_EQ (l.lim.settings.ceilingGain, 1.0);
    EXPECT_EQ (l.lim.settings.outputGain, 1.0);
    EXPECT_EQ (l.lim.settings.crossfade[0], 1.0);
    for (const auto& stage : l.lim.settings.envelope)
    {
        EXPECT_DOUBLE_EQ (stage.coefficientA, 0.9691579392800489);
        EXPECT_DOUBLE_EQ (stage.recoveryFactor, 1.0001044310803457);
        EXPECT_DOUBLE_EQ (LookaheadLimiter::slowFollowerCoefficient (stage.coefficientA), 0.9960916963343456);
    }
    EXPECT_EQ (l.lim.line (0).capacity(), 4410u);
    EXPECT_EQ (l.lim.line (1).size(), 8192u);
}

TEST (LookaheadLimiter, SlowFollowerCoefficientIsZeroWhenItIsNotFinite)
{
    EXPECT_EQ (LookaheadLimiter::slowFollowerCoefficient (std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ (LookaheadLimiter::slowFollowerCoefficient (-1.0), 0.0); // NaN
    EXPECT_EQ (LookaheadLimiter::slowFollowerCoefficient (256.0), 2.0);
}

// From set-up the gain is 0; it holds for the look-ahead, then rises by r per sample from 0.001 to 1
// over the release time (1.5 s).
TEST (LookaheadLimiter, FadesInFromSilenceAfterTheLookAhead)
{
    Lim l;
    const std::size_t n = 66500;
    const std::vector<double> silence (n, 0.0);
    l.run (silence, silence);
    const double r = 1.0001044310803457;
    for (std::size_t i = 0; i <= 220; ++i)
        ASSERT_EQ (l.gains[i], 0.0) << i;
    EXPECT_DOUBLE_EQ (l.gains[221] / 2, 0.001 * r);
    EXPECT_DOUBLE_EQ (l.gains[222] / 2, 0.001 * r * r);
    for (std::size_t i = 222; i < n; ++i)
        ASSERT_GE (l.gains[i], l.gains[i - 1]) << i;
    EXPECT_LT (l.gains[221 + 66140] / 2, 1.0);
    EXPECT_EQ (l.gains[221 + 66160] / 2, 1.0);
    EXPECT_EQ (l.lim.gain (0), 1.0);
    EXPECT_EQ (l.lim.gain (1), 1.0);
}

// After the fade-in a 4.0 impulse sets the gain to 1/4 at once; it leaves the line 220.5 samples later,
// half of it interpolated, under a gain that has followed to about 0.2508.
TEST (LookaheadLimiter, AnImpulseIsCaughtByTheLookAhead)
{
    Lim l;
    const std::size_t at = 68150, n = at + 1000;
    std::vector<double> left (n, 0.0);
    const std::vector<double> right (n, 0.0);
    left[at] = 4.0;
    l.run (left, right);
    EXPECT_NEAR (l.out0[at + 220], 0.5015236807478448, 1e-12);
    EXPECT_EQ (l.out0[at + 219], 0.0);
    EXPECT_LE (test::peakFrom (l.out0, 0), 1.0);
    EXPECT_EQ (test::peakFrom (l.out1, 0), 0.0);
    EXPECT_EQ (l.gains[at + 1], 2 * 0.25); // linked: both channels
}

TEST (LookaheadLimiter, NeverExceedsTheCeilingTimesTheOutputGain)
{
    struct Case
    {
        double inputDb, outputDb, ceilingDb, linkValue;
    };
    const Case cases[] = {{0, 0, 0, 1}, {12, -3, -6, 0}, {6, 6, -1, 0.5}, {0, 0, -20, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputDb << " " << c.outputDb << " " << c.ceilingDb);
        Lim l (
            {c.inputDb, c.outputDb, 5, c.ceilingDb, 5, 50, c.linkValue, 2}); // fades in within 2500 samples
        auto left = test::noise (20000, 11, 8.0), right = test::noise (20000, 12, 3.0);
        for (std::size_t i = 5000; i < 5100; ++i)
            left[i] = 50.0; // a burst well over every ceiling
        l.run (left, right);
        const double bound = std::pow (10.0, c.ceilingDb * 0.05) * std::pow (10.0, c.outputDb * 0.05);
        EXPECT_LE (test::peakFrom (l.out0, 0), bound * (1 + 1e-15));
        EXPECT_LE (test::peakFrom (l.out1, 0), bound * (1 + 1e-15));
        EXPECT_GT (test::peakFrom (l.out0, 0), 0.5 * bound); // and it does play
    }
}

// A step on the left channel only: linked, both gains fall together; unlinked, the right one stays.
TEST (LookaheadLimiter, TheLinkSpreadsTheLouderChannelsGain)
{
    for (const double linkValue : {1.0, 0.0})
    {
        Lim l ({0, 0, 5, 0, 5, 1500, linkValue, 2});
        const std::size_t at = 67000;
        std::vector<double> left (at + 100, 0.0), right (at + 100, 0.0);
        for (std::size_t i = at; i < left.size(); ++i)
            left[i] = 2.0;
        l.run (left, right);
        EXPECT_EQ (l.lim.gain (0), 0.5);
        EXPECT_EQ (l.lim.gain (1), linkValue == 1.0 ? 0.5 : 1.0) << linkValue;
    }
}

// A look-ahead longer than the line (200 ms at 44.1 kHz): the delayed signal is read at the line's 4410
// samples, while the gain holds for the full 8820 samples after the last over.
TEST (LookaheadLimiter, ALookAheadBeyondTheLineIsReadAtTheLinesLength)
{
    Lim l;
    const std::vector<double> silence (68000, 0.0);
    l.run (silence, silence); // faded in
    l.inlet.receiveLevels ({0, 0, 200, 0});
    ASSERT_EQ (l.lim.settings.lookahead, 8820.0);
    const std::size_t n = 9500;
    std::vector<double> left (n, 0.0);
    left[100] = 4.0;
    l.run (left, std::vector<double> (n, 0.0));
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::fabs (l.out0[i]) > std::fabs (l.out0[loudest]))
            loudest = i;
    EXPECT_EQ (loudest, 100u + 4410u);
    EXPECT_NEAR (l.out0[loudest], 1.0, 1e-9); // 4 x 0.25
    EXPECT_LT (std::fabs (l.out0[100 + 8820]), 1e-3);
    EXPECT_EQ (l.gains[100 + 8821], 2 * 0.25);
    EXPECT_GT (l.gains[100 + 8822], 2 * 0.25);
}

// A host rate change: the line and the look-ahead follow the rate, the hold stays 5 ms.
TEST (LookaheadLimiter, ARateChangeResizesTheLineAndKeepsTheLookAheadInMilliseconds)
{
    Lim l;
    l.owner.patcher.prepareToProcess (96000.0, block, false);
    l.inlet.setSampleRate (96000.0); // LIM's prepare does this for its own inlet
    EXPECT_EQ (l.lim.line (0).capacity(), 9600u);
    EXPECT_EQ (l.lim.line (1).size(), 16384u);
    EXPECT_EQ (l.lim.settings.lookahead, 480.0);
    const std::vector<double> silence (600, 0.0);
    l.run (silence, silence);
    EXPECT_EQ (l.gains[480], 0.0);
    EXPECT_GT (l.gains[481], 0.0);
}

// LIM: the last value of the settings list picks the input (1), lim (2) or silence.
TEST (LimiterSection, TheModePicksInputLimiterOrSilence)
{
    struct Case
    {
        double mode;
        const char* expect; // "input", "limited", "silence"
    };
    const Case cases[] = {{1, "input"}, {2, "limited"}, {0, "silence"}, {3, "silence"}, {2.5, "silence"}};
    const auto left = test::noise (4 * block, 21, 4.0), right = test::noise (4 * block, 22, 4.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        test::PreparedUnit<LimiterSection> prepared (44100.0, block);
        auto& section = prepared.unit;
        section.receiveSettings ({0, 0, 5, 0, 5, 1500, 1, c.mode}, 0.0);

        Lim reference;
        reference.run (left, right);
        std::vector<double> out0, out1;
        test::runStereo (section, left, right, out0, out1, block);
        const std::string expect = c.expect;
        if (expect == "input")
        {
            EXPECT_EQ (out0, left);
            EXPECT_EQ (out1, right);
        }
        else if (expect == "limited")
        {
            EXPECT_EQ (out0, reference.out0);
            EXPECT_EQ (out1, reference.out1);
        }
        else
        {
            EXPECT_EQ (test::peakFrom (out0, 0), 0.0);
            EXPECT_EQ (test::peakFrom (out1, 0), 0.0);
        }
    }
}

TEST (LimiterSection, PassesItsInputUntilTheFirstSettingsList)
{
    test::PreparedUnit<LimiterSection> prepared (48000.0, block);
    auto& section = prepared.unit;
    const auto left = test::noise (block, 31), right = test::noise (block, 32);
    std::vector<double> out0, out1;
    test::runStereo (section, left, right, out0, out1, block);
    EXPECT_EQ (out0, left);
    EXPECT_EQ (out1, right);
    EXPECT_TRUE (section.lim.muted);
}

} // namespace
} // namespace RNBO
