#include "patch/objects/DelayLine.h"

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
// A line of capacity 44100 (storage 65536) that has taken `count` samples 1, 2, 3, ...
DelayLine lineWith (int count)
{
    DelayLine line;
    line.prepare (44100.0);
    for (int v = 1; v <= count; ++v)
    {
        line.write (v);
        line.advance();
    }
    return line;
}

struct ReadCase
{
    double delay;
    double expected;
};

TEST (DelayLine, ReadsPastWritesOnTheFifthSample)
{
    const DelayLine line = lineWith (4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const ReadCase c : {ReadCase{1.0, 4.0},
                             {2.25, 2.75},
                             {2.0, 3.0},
                             {4.0, 1.0},
                             {5.0, 0.0},
                             {0.0, 4.0},  // below 1 is raised to 1 once anything was written
                             {-7.0, 4.0}, //
                             {nan, 4.0},  // NaN must never reach the index
                             {-inf, 4.0}, //
                             {inf, 0.0}}) // the capacity: long before the first write
    {
        EXPECT_DOUBLE_EQ (line.readInterpolated (c.delay), c.expected) << "delay " << c.delay;
    }
}

TEST (DelayLine, AFractionalDelayBlendsTheTwoSamplesAroundIt)
{
    // Squares, not a ramp: reading the wrong pair of neighbours gives another value here.
    DelayLine line = lineWith (0);
    for (const double v : {1.0, 4.0, 9.0, 16.0})
    {
        line.write (v);
        line.advance();
    }
    for (const ReadCase c : {ReadCase{1.0, 16.0}, {1.5, 12.5}, {2.25, 7.75}, {3.5, 2.5}, {3.75, 1.75}})
        EXPECT_DOUBLE_EQ (line.readInterpolated (c.delay), c.expected) << "delay " << c.delay;
}

TEST (DelayLine, EverySizeExpressionGivesACapacity)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct CapacityCase
    {
        double expression;
        std::uint64_t capacity;
    };
    for (const CapacityCase c : {CapacityCase{inf, 2},
                                 {-inf, 2},
                                 {std::numeric_limits<double>::quiet_NaN(), 2},
                                 {-1.0e300, 2},
                                 {1.0e300, DelayLine::maxCapacity},
                                 {18446744073709551616.0, DelayLine::maxCapacity}, // 2^64
                                 {4611686018427387904.0, DelayLine::maxCapacity},  // 2^62
                                 {4611686018427387904.0 - 1024.0, 4611686018427386880u},
                                 {44100.7, 44100}})
        EXPECT_EQ (DelayLine::capacityFor (c.expression), c.capacity) << c.expression;
}

TEST (DelayLine, LongDelaysReadTheCapacity)
{
    const DelayLine line = lineWith (50000);
    EXPECT_EQ (line.capacity(), 44100u);
    EXPECT_DOUBLE_EQ (line.readInterpolated (44100.0), 50000.0 - 44100.0 + 1.0);
    EXPECT_DOUBLE_EQ (line.readInterpolated (50000.0), 50000.0 - 44100.0 + 1.0);
}

// A memory whose view came out smaller than its capacity (a shorter external buffer) reads at most its
// size back instead of before its start.
TEST (DelayLine, ACapacityAboveTheSizeReadsAtMostTheSize)
{
    const double samples[4] = {10.0, 20.0, 30.0, 40.0}; // slot 2 is next, so 20 is one back
    for (const ReadCase c : {ReadCase{4.0, 30.0}, {100.0, 30.0}, {3.5, 35.0}, {1.0, 20.0}})
        EXPECT_EQ (readDelayed (samples, 4, 100, 2, true, c.delay), c.expected) << c.delay;
}

TEST (DelayLine, DelayZeroReadsOneBackExceptOnTheFirstSample)
{
    DelayLine line = lineWith (0);
    EXPECT_EQ (line.reader(), line.writer());
    EXPECT_EQ (line.readInterpolated (0.0), 0.0); // the slot about to be written, which holds 0
    line.write (5.0);
    line.advance();
    EXPECT_EQ (line.readInterpolated (0.0), 5.0); // raised to 1: the previous input
}

TEST (DelayLine, ResetClearsTheSamples)
{
    DelayLine line = lineWith (3);
    line.reset();
    for (const double delay : {1.0, 2.0, 3.0, 100.0})
        EXPECT_EQ (line.readInterpolated (delay), 0.0) << delay;
}

TEST (DelayLine, ResetKeepsThePositions)
{
    DelayLine line = lineWith (50000);
    line.reset();
    EXPECT_EQ (line.reader(), 50000);
    EXPECT_EQ (line.writer(), 49999);
}

TEST (DelayLine, PrepareKeepsPositionsOnlyInsideTheCapacity)
{
    DelayLine far = lineWith (50000);
    EXPECT_EQ (far.reader(), 50000);
    far.prepare (44100.0);
    EXPECT_EQ (far.reader(), 0);
    EXPECT_EQ (far.writer(), 0);

    DelayLine near = lineWith (1000);
    near.prepare (44100.0);
    EXPECT_EQ (near.reader(), 1000);
    EXPECT_EQ (near.writer(), 999);
}

TEST (DelayLine, StorageIsThePowerOfTwoAtOrAboveTheCapacity)
{
    struct SizeCase
    {
        double expression;
        std::uint64_t capacity, storage;
    };
    for (const SizeCase c : {SizeCase{44100.0, 44100, 65536},
                             {0.5, 2, 2},
                             {2.9, 2, 2},
                             {4097.7, 4097, 8192},
                             {24000.0, 24000, 32768}})
    {
        DelayLine line;
        line.prepare (c.expression);
        EXPECT_EQ (line.capacity(), c.capacity) << c.expression;
        EXPECT_EQ (line.size(), c.storage) << c.expression;
    }
}

TEST (DelayLine, StorageNeverShrinksWhileTheViewFollowsTheCapacity)
{
    DelayLine line = lineWith (3);
    line.prepare (100.0);
    EXPECT_EQ (line.storage(), 65536u);
    EXPECT_EQ (line.size(), 128u);
    EXPECT_EQ (line.capacity(), 100u);
    EXPECT_EQ (line.readInterpolated (1.0), 3.0); // preparing alone clears nothing: reset does
    line.reset();
    EXPECT_EQ (line.readInterpolated (1.0), 0.0);
}

TEST (DelayLine, WithoutStorageEveryReadIsZeroAndWritesAreHarmless)
{
    DelayLine line;
    line.write (5.0);
    line.advance();
    EXPECT_EQ (line.readInterpolated (1.0), 0.0);
}

// A cursor must read, write and move exactly as the line itself, across blocks (each block a cursor of
// its own), from positions just set (nothing written: delays below 1 read the slot about to be written),
// through wrap-around, with the view smaller than the storage, and without storage.
TEST (DelayLine, ACursorReadsWritesAndMovesAsTheLineDoes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double delays[] = {0.0, 0.5, 1.0, 2.25, 3.0, 7.5, 100.0, 1e9, -4.0, nan};
    auto shrunk = [] (int count)
    {
        DelayLine line = lineWith (count);
        line.prepare (5.5); // view 8 (capacity 5), storage stays 65536
        return line;
    };
    struct LineCase
    {
        const char* name;
        DelayLine line;
    };
    const LineCase cases[] = {{"positions just set", shrunk (10)},
                              {"written", lineWith (3)},
                              {"smaller view", shrunk (2)},
                              {"smallest",
                               []
                               {
                                   DelayLine l;
                                   l.prepare (2.0);
                                   return l;
                               }()},
                              {"no storage", DelayLine{}}};
    for (const auto& c : cases)
    {
        DelayLine direct = c.line;
        DelayLine viaCursor = c.line;
        double value = 0.25;
        for (const int block : {1, 5, 13})
        {
            DelayLine::Cursor cursor (viaCursor);
            for (int i = 0; i < block; ++i)
            {
                for (const double d : delays)
                    EXPECT_EQ (cursor.read (d), direct.readInterpolated (d)) << c.name << " delay " << d;
                direct.write (value);
                cursor.write (value);
                direct.advance();
                cursor.advance();
                value = value * 1.5 - 0.75;
            }
        }
        EXPECT_EQ (viaCursor.reader(), direct.reader()) << c.name;
        EXPECT_EQ (viaCursor.writer(), direct.writer()) << c.name;
        for (const double d : delays)
            EXPECT_EQ (viaCursor.readInterpolated (d), direct.readInterpolated (d))
                << c.name << " delay " << d;
    }
}

// A line whose delay follows a DelayTimeFollower and fades its jumps: the follower steps a delay that must
// move fast, and a step read straight would click (and a glide would bend the pitch). Through the line a
// jump cross-fades from the old delay to the new one over jumpFadeSamples, then reads the new one as a
// plain line does; a gradual move reads exactly what a plain line reads. A jump is a move of more than
// jumpRatio of the delay, or, on a line that takes small jumps, of more than jumpSamples: a few samples of
// a long delay are a fraction of a percent of it.
TEST (DelayLine, AFadingLineCrossFadesAJumpAndReadsGradualMovesAsAPlainLine)
{
    struct Case
    {
        const char* name;
        double from, to; // the delay before and after sample 3000
        bool smallJumps; // the line takes small jumps (its delay comes from engaged followers)
        bool jumps;
    };
    const int length = 3000 + 2 * DelayLine::jumpFadeSamples;
    const double underRatio = 2400.0 * (1.0 - 0.5 * DelayLine::jumpRatio); // 6 samples under 2400
    for (const Case c :
         {Case{"down", 2400.0, 300.5, true, true},
          {"up", 300.5, 2400.0, true, true},
          {"down, small jumps not taken", 2400.0, 300.5, false, true},
          {"a step below the jump ratio", 2400.0, underRatio, true, true},
          {"a step below the jump ratio, small jumps not taken", 2400.0, underRatio, false, false},
          {"a step below the jump samples", 2400.0, 2400.0 - 0.5 * DelayLine::jumpSamples, true, false}})
    {
        DelayLine fading, plain;
        fading.prepare (4096.0);
        plain.prepare (4096.0);
        fading.fadeJumps (true);
        fading.takeSmallJumps (c.smallJumps);
        double largestStep = 0.0, previous = 0.0;
        for (int i = 0; i < length; ++i)
        {
            // A 440 Hz tone at 48 kHz: a delay jump reads it at another phase.
            const double x = std::sin (2.0 * 3.141592653589793 * 440.0 * i / 48000.0);
            fading.write (x);
            plain.write (x);
            fading.advance();
            plain.advance();
            // A gradual move too, before the jump: a tenth of a sample a sample.
            const double d = i < 3000 ? c.from + (i > 2000 ? 0.1 * (i - 2000) : 0.0) * (c.jumps ? 1.0 : 0.0)
                                      : c.to + (c.jumps ? 100.0 : 0.0);
            const double y = fading.readInterpolated (d);
            const double p = plain.readInterpolated (d);
            if (i < 3000 || i >= 3000 + DelayLine::jumpFadeSamples || !c.jumps)
                ASSERT_EQ (y, p) << c.name << " sample " << i;
            if (i > 2500)
                largestStep = std::max (largestStep, std::abs (y - previous));
            previous = y;
        }
        // The tone moves at most 2 pi 440 / 48000 = 0.058 a sample; a jump read straight moves up to 2.
        if (c.jumps)
            EXPECT_LT (largestStep, 0.07) << c.name;
        EXPECT_FALSE (fading.fading()) << c.name;
    }
}

// A line fed by two followers (a comb's delay is size x the comb delay factor) can jump again while it
// fades: every jump fades from what the line plays at that moment, however soon it comes and however many
// overlap, so a tone read from the line never steps (read at two phases 90 degrees apart, so that a step
// shows whatever the phase where it falls); the last jump fades for all of jumpFadeSamples, and then the
// line reads as a plain line.
TEST (DelayLine, AJumpDuringAFadeFadesFromWhatTheLinePlays)
{
    struct Case
    {
        const char* name;
        std::vector<double> delays; // from sample 3000 on, one every `gap` samples
        int gap;
    };
    const Case cases[] = {
        {"a second jump one sample into the fade", {300.5, 1700.25}, 1},
        {"a second jump a third into the fade", {300.5, 1700.25}, 700},
        {"a second jump on the fade's last sample", {300.5, 1700.25}, DelayLine::jumpFadeSamples - 1},
        {"a second jump back to where the first came from", {300.5, 2400.0}, 1000},
        {"four fades at once", {300.5, 1700.25, 900.75, 2000.0}, 500},
        {"more jumps than fades at once", {300.5, 1700.25, 900.75, 2000.0, 600.0, 1200.5}, 300},
    };
    for (const auto& c : cases)
    {
        std::array<DelayLine, 2> fading, plain;
        for (std::size_t p = 0; p < 2; ++p)
        {
            fading[p].prepare (4096.0);
            plain[p].prepare (4096.0);
            fading[p].fadeJumps (true);
            fading[p].takeSmallJumps (true);
        }
        const int lastJump = 3000 + c.gap * static_cast<int> (c.delays.size() - 1);
        const int end = lastJump + 2 * DelayLine::jumpFadeSamples;
        double largestStep = 0.0;
        std::array<double, 2> previous{};
        int unfaded = 0, unlikePlain = 0;
        for (int i = 0; i < end; ++i)
        {
            const int k =
                i < 3000 ? -1 : std::min ((i - 3000) / c.gap, static_cast<int> (c.delays.size()) - 1);
            const double d = k < 0 ? 2400.0 : c.delays[static_cast<std::size_t> (k)];
            for (std::size_t p = 0; p < 2; ++p)
            {
                // A 440 Hz tone at 48 kHz: a delay jump reads it at another phase.
                const double x =
                    std::sin (2.0 * 3.141592653589793 * 440.0 * i / 48000.0 + 1.5707963267948966 * p);
                fading[p].write (x);
                plain[p].write (x);
                fading[p].advance();
                plain[p].advance();
                const double y = fading[p].readInterpolated (d);
                // The last jump fades for all of jumpFadeSamples (its last read ends the fade), then nothing
                // is left.
                if (i >= lastJump + DelayLine::jumpFadeSamples)
                    unlikePlain += y != plain[p].readInterpolated (d) ? 1 : 0;
                else if (i >= 3000 && i + 1 < lastJump + DelayLine::jumpFadeSamples)
                    unfaded += fading[p].fading() ? 0 : 1;
                if (i > 2500)
                    largestStep = std::max (largestStep, std::abs (y - previous[p]));
                previous[p] = y;
            }
        }
        EXPECT_EQ (unfaded, 0) << c.name;
        EXPECT_EQ (unlikePlain, 0) << c.name;
        // The tone moves at most 2 pi 440 / 48000 = 0.058 a sample; a jump read straight moves up to 2. When
        // more jumps come than fades can overlap, the oldest lets go: that one step may show.
        if (c.delays.size() <= static_cast<std::size_t> (DelayLine::maxFades))
            EXPECT_LT (largestStep, 0.07) << c.name;
        EXPECT_FALSE (fading[0].fading()) << c.name;
    }
}

// A line that does not fade its jumps (the default) reads a jump straight; so does a fading line after a
// reset, whose first read has nothing to fade from.
TEST (DelayLine, APlainLineAndTheFirstReadAfterAResetReadAJumpStraight)
{
    DelayLine fading;
    fading.prepare (4096.0);
    fading.fadeJumps (true);
    for (int v = 1; v <= 3000; ++v)
    {
        fading.write (v);
        fading.advance();
        EXPECT_EQ (fading.readInterpolated (10.0), v > 9 ? v - 9.0 : 0.0);
    }
    fading.reset();
    fading.write (7.0);
    fading.advance();
    EXPECT_EQ (fading.readInterpolated (1.0), 7.0);
    EXPECT_FALSE (fading.fading());
    DelayLine plain = lineWith (3000);
    EXPECT_EQ (plain.readInterpolated (10.0), 2991.0);
    EXPECT_EQ (plain.readInterpolated (1000.0), 2001.0);
    EXPECT_FALSE (plain.fading());
}

// A cursor on a fading line fades as the line does, a jump during a fade too.
TEST (DelayLine, ACursorOnAFadingLineFadesAsTheLineDoes)
{
    DelayLine direct, viaCursor;
    for (auto* l : {&direct, &viaCursor})
    {
        l->prepare (4096.0);
        l->fadeJumps (true);
    }
    for (int i = 0; i < 4000; ++i)
    {
        const double x = std::sin (0.05 * i);
        const double d = i < 2000 ? 1500.0 : (i < 2600 ? 200.25 : 900.5); // the second jump comes mid-fade
        direct.write (x);
        direct.advance();
        const double a = direct.readInterpolated (d);
        DelayLine::Cursor cursor (viaCursor);
        cursor.write (x);
        cursor.advance();
        ASSERT_EQ (cursor.read (d), a) << "sample " << i;
    }
}
} // namespace
} // namespace RNBO
