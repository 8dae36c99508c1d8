#include "patch/objects/DelayTimeFollower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace RNBO
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Runs the follower over a signal block by block; returns what it gave and whether each block came back
// as the input itself.
struct Run
{
    std::vector<double> out;
    std::vector<bool> passed;
};

Run follow (DelayTimeFollower& f, const std::vector<double>& x, bool heard = true)
{
    Run r;
    std::vector<double> scratch (block);
    for (std::size_t at = 0; at < x.size(); at += block)
    {
        const int n = static_cast<int> (std::min<std::size_t> (block, x.size() - at));
        const double* y = f.follow (x.data() + at, scratch.data(), n, heard);
        r.passed.push_back (y == x.data() + at);
        r.out.insert (r.out.end(), y, y + n);
    }
    return r;
}

// Holds `from` for `hold` samples, ramps in a straight line to `to` over `length`, then holds `to` for
// `after` samples: what a ramp generator gives a delay time.
std::vector<double> rampSignal (double from, double to, int hold, int length, int after)
{
    std::vector<double> x;
    for (int i = 0; i < hold; ++i)
        x.push_back (from);
    for (int i = 1; i <= length; ++i)
        x.push_back (from + (to - from) * i / length);
    for (int i = 0; i < after; ++i)
        x.push_back (to);
    return x;
}

double largestSecondDifference (const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double worst = 0.0;
    for (std::size_t i = std::max<std::size_t> (from, 1); i + 1 < std::min (to, y.size()); ++i)
        worst = std::max (worst, std::abs (y[i + 1] - 2.0 * y[i] + y[i - 1]));
    return worst;
}

// A straight-line ramp's slope changes at its corners in one sample; through the follower it changes
// gradually, never runs faster than the ramp, and ends exactly on the target.
TEST (DelayTimeFollower, AStraightRampsCornersBecomeGradualAndItEndsOnTheTarget)
{
    for (const auto& [from, to] : {std::pair{0.477, 0.83}, std::pair{0.83, 0.477}, std::pair{1.292, 0.368}})
    {
        DelayTimeFollower f;
        f.prepare (rate, 0.0); // no bound: every move is gradual
        const int hold = 4 * block, length = 2400, after = 40 * block;
        const auto x = rampSignal (from, to, hold, length, after);
        const auto r = follow (f, x);
        const double slope = std::abs (to - from) / length;
        // The input's own corners, for reference: a slope change of the whole slope in one sample.
        ASSERT_NEAR (largestSecondDifference (x, 0, x.size()), slope, slope * 1e-6);
        EXPECT_LT (largestSecondDifference (r.out, 0, r.out.size()), slope / 50.0) << from << " to " << to;
        for (std::size_t i = 1; i < r.out.size(); ++i)
            ASSERT_LE (std::abs (r.out[i] - r.out[i - 1]), slope * (1.0 + 1e-9)) << "sample " << i;
        // Held before the ramp: the input itself; some while after it: exactly the target, as the input.
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_TRUE (r.passed[b]) << "block " << b;
        EXPECT_NE (r.out[hold + length], to) << "the follower lags while the ramp moves";
        EXPECT_EQ (r.out.back(), to);
        EXPECT_TRUE (r.passed.back());
    }
}

// Held sound stays what it is: a held signal comes back as itself, sample for sample, at every value.
TEST (DelayTimeFollower, AHeldSignalComesBackAsItself)
{
    for (const double v : {0.0, 0.368, 1.6, 0x1p-1000, 1e300})
    {
        DelayTimeFollower f;
        f.prepare (rate, 0.0); // no bound: every move is gradual
        const std::vector<double> x (10 * block + 100, v);
        const auto r = follow (f, x);
        EXPECT_EQ (r.out, x) << v;
        EXPECT_TRUE (std::all_of (r.passed.begin(), r.passed.end(), [] (bool p) { return p; })) << v;
    }
}

// The settings of a start or a restore move before or with the first sound: those moves, and any until
// the signal has held a whole block with sound come in, pass untouched. A preparation starts afresh.
TEST (DelayTimeFollower, MovesBeforeSoundAndAHeldBlockPassUntouched)
{
    DelayTimeFollower f;
    f.prepare (rate, 0.0); // no bound: every move is gradual
    const auto ramp = rampSignal (0.0, 0.83, 0, 5 * block, 2 * block);
    auto r = follow (f, ramp, false);
    EXPECT_EQ (r.out, ramp) << "before any sound";
    const auto back = rampSignal (0.83, 0.4, 0, 3 * block, block);
    r = follow (f, back, true);
    EXPECT_EQ (r.out, back) << "sound came while the signal moved: not yet held with sound";
    // Held with sound from here: the next move lags.
    const auto again = rampSignal (0.4, 0.83, block, 3 * block, 0);
    r = follow (f, again, true);
    EXPECT_NE (r.out, again);

    f.prepare (rate, 0.0); // no bound: every move is gradual
    r = follow (f, ramp, true);
    EXPECT_EQ (r.out, ramp) << "after a preparation";
}

// A value that is not a number must not stay in the follower: the next finite signal comes through.
TEST (DelayTimeFollower, ANaNDoesNotStay)
{
    DelayTimeFollower f;
    f.prepare (rate, 0.0); // no bound: every move is gradual
    follow (f, std::vector<double> (block, 0.5));
    const auto r1 = follow (f, std::vector<double> (block, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE (std::isnan (r1.out.back()));
    const std::vector<double> x (2 * block, 0.7);
    const auto r2 = follow (f, x);
    EXPECT_EQ (r2.out, x);
}
// A delay may move gradually at most fastestRead samples a sample. Bounded for delays of longestMs per
// unit, a move within that is the lag alone, sample for sample what an unbounded follower gives; a faster
// one holds and then jumps to where the signal has got to, at most every jumpFadeSamples (the lines fade
// each jump), until it lands exactly on the target and passes the signal through again.
TEST (DelayTimeFollower, AMoveTooFastForTheLongestDelayGoesInStepsAndLands)
{
    struct Case
    {
        double from, to;
        int length;       // samples of the straight ramp
        double longestMs; // per unit of the signal
        bool steps;
    };
    // At 48 kHz a delay of 160 ms per unit is 7680 samples per unit.
    const double gradual = DelayTimeFollower::fastestRead / 7680.0; // the fastest gradual slope
    const Case cases[] = {
        {0.83, 0.83 - 0.9 * gradual * 9600, 9600, 160.0, false}, // a small move down over 200 ms
        {0.5, 0.5 + 0.9 * gradual * 2400, 2400, 160.0, false},   // a small move up over 50 ms
        {1.6, 0.06, 9600, 160.0, true},                          // Size 100 to 0
        {0.06, 1.6, 2400, 160.0, true},                          // Size 0 to 100
        {0.83, 0.83 - 1.2 * gradual * 9600, 9600, 160.0, true},  // just too fast
        {0.07, 1.0, 2400, 256.0, true},                          // the comb delay factor
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.from << " to " << c.to << " over " << c.length);
        DelayTimeFollower bounded, free;
        bounded.prepare (rate, c.longestMs);
        free.prepare (rate, 0.0);
        const auto x = rampSignal (c.from, c.to, 4 * block, c.length, 20 * block);
        const auto r = follow (bounded, x);
        const auto unbounded = follow (free, x);
        EXPECT_EQ (r.out.back(), c.to);
        EXPECT_TRUE (r.passed.back());
        if (!c.steps)
        {
            EXPECT_EQ (r.out, unbounded.out);
            continue;
        }
        // Steps only: the output holds between jumps at least jumpFadeSamples apart, and each jump goes to
        // where the signal was at that sample.
        int lastJump = -DelayLine::jumpFadeSamples - 1, jumps = 0;
        for (std::size_t i = 1; i < r.out.size(); ++i)
        {
            if (r.out[i] == r.out[i - 1])
                continue;
            ++jumps;
            ASSERT_EQ (r.out[i], x[i]) << "sample " << i;
            ASSERT_GE (static_cast<int> (i) - lastJump, DelayLine::jumpFadeSamples) << "sample " << i;
            lastJump = static_cast<int> (i);
        }
        EXPECT_GE (jumps, 2);
        // Done within one step's hold after the signal lands.
        EXPECT_LE (lastJump, 4 * block + c.length + DelayLine::jumpFadeSamples + 1);
    }
}
// A move that starts at `start`: `from` until then, a straight ramp to `to` over `length`, then `to`, for
// `total` samples in all.
std::vector<double> moveAt (double from, double to, int start, int length, int total)
{
    auto x = rampSignal (from, to, start, length, 0);
    x.resize (static_cast<std::size_t> (total), to);
    return x;
}

// Two followers feed one line, as size and the comb delay factor feed a comb: its delay is 160 ms x size x
// factor, each signal through a follower prepared for the longest delay it moves. Every step of either
// follower reaches the line as a cross-fade: the smallest last step a move can end on, and a step of one
// while a step of the other still fades; a rest too small to be faded is glided instead. Read through
// the line, a tone at two phases 90 degrees apart (so that a step shows at any phase) never steps: its
// second difference stays that of the tone, where a step of a fifth of a sample read straight would more
// than double it.
TEST (DelayTimeFollower, EveryStepReachesTheLineItFeedsAsACrossFade)
{
    constexpr double samplesPerUnit = 160.0 * rate * 0.001; // the delay of size 1 x factor 1
    // The move starts once the line holds the tone all the way back to its longest delay.
    constexpr int start = 32 * block, total = start + 1440 + 9600 + 20 * block;
    // The smallest step a size follower takes, as a change of size.
    const double smallest = DelayLine::jumpSamples / samplesPerUnit;
    const std::vector<double> held (static_cast<std::size_t> (total), 1.0);
    struct Case
    {
        const char* name;
        std::vector<double> size, factor;
    };
    const Case cases[] = {
        // Steps at 2049 and 4098 samples into the move; the last one 0.49 % of the delay, 56 samples.
        {"a ramp whose last step is under the jump ratio", moveAt (1.45, 1.5, start, 2400, total), held},
        // A ramp that ends one sample after its first step: the last step is what that sample moved.
        {"a last step just over the smallest",
         moveAt (1.45, 1.45 + 2051 * 1.5 * smallest, start, 2051, total), held},
        {"a rest under the smallest step", moveAt (1.45, 1.45 + 2051 * 0.5 * smallest, start, 2051, total),
         held},
        {"size, then the factor 30 ms later", moveAt (0.83, 0.5, start, 9600, total),
         moveAt (1.0, 0.6, start + 1440, 2400, total)},
        {"the factor, then size 10 ms later", moveAt (0.4, 0.9, start + 480, 9600, total),
         moveAt (0.5, 1.0, start, 2400, total)},
    };
    const double w = 2.0 * 3.141592653589793 * 440.0 / rate;
    const double toneRoughness = 2.0 * (1.0 - std::cos (w)); // the largest second difference of the tone
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayTimeFollower size, factor;
        size.prepare (rate, 160.0);
        factor.prepare (rate, 160.0 * 1.6);
        const auto s = follow (size, c.size).out, f = follow (factor, c.factor).out;
        std::array<DelayLine, 2> lines;
        for (auto& line : lines)
        {
            line.prepare (16384.0);
            line.fadeJumps (true);
            line.takeSmallJumps (true); // the followers are engaged: the signals held over their first block
        }
        std::array<std::vector<double>, 2> y;
        int steps = 0;
        for (int i = 0; i < total; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            const double d = samplesPerUnit * s[k] * f[k];
            for (std::size_t p = 0; p < 2; ++p)
            {
                lines[p].write (std::sin (w * i + 0.5 * 3.141592653589793 * static_cast<double> (p)));
                lines[p].advance();
                y[p].push_back (lines[p].readInterpolated (d));
            }
            // A move faster than both followers glide is a step: the line must be fading it.
            if (i > 0 &&
                std::abs (d - samplesPerUnit * s[k - 1] * f[k - 1]) > 2.0 * DelayTimeFollower::fastestRead)
            {
                ++steps;
                EXPECT_TRUE (lines[0].fading()) << "sample " << i;
            }
        }
        EXPECT_GE (steps, 1);
        EXPECT_EQ (s.back() * f.back(), c.size.back() * c.factor.back());
        const auto from = static_cast<std::size_t> (start - block);
        EXPECT_LE (std::max (largestSecondDifference (y[0], from, y[0].size()),
                             largestSecondDifference (y[1], from, y[1].size())),
                   1.5 * toneRoughness);
    }
}
} // namespace
} // namespace RNBO
