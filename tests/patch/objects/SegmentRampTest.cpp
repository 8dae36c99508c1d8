#include "patch/objects/SegmentRamp.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace RNBO
{
namespace
{
// A ramp on its owner's clock, run block by block; out collects every sample written.
struct RampFixture
{
    SegmentRamp ramp;
    PatcherClock clock;
    std::vector<double> out;
    int endEvents = 0;

    RampFixture (double rampMs, double sampleRate, int blockSize, bool keepTime = true)
        : ramp (rampMs, 0.0, keepTime)
    {
        clock.setSampleRate (sampleRate);
        clock.blockSize = blockSize;
    }

    void send (std::initializer_list<double> list, int offset = 0)
    {
        clock.sampleOffset = offset;
        ramp.setSegments (std::vector<double> (list), clock);
    }

    void schedule (std::initializer_list<double> list, int offset = 0)
    {
        clock.sampleOffset = offset;
        ramp.scheduleRamp (std::vector<double> (list), clock);
    }

    void run (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<double> block (static_cast<std::size_t> (clock.blockSize));
            endEvents += ramp.process (block.data(), clock.blockSize, clock) ? 1 : 0;
            out.insert (out.end(), block.begin(), block.end());
            clock.sampleCounter += clock.blockSize;
        }
    }
};

TEST (SegmentRamp, FiftyMillisecondLineAt48kHz)
{
    RampFixture f (50.0, 48000.0, 256);
    f.send ({10.0});
    f.run (12);
    struct SampleCase
    {
        std::size_t index;
        double value;
    };
    for (const SampleCase c : {SampleCase{0, 0.0},
                               {1, 10.0 / 2400.0},
                               {1200, 5.0},
                               {2399, 9.9958333333333},
                               {2400, 10.0},
                               {3000, 10.0}})
        EXPECT_NEAR (f.out[c.index], c.value, 1e-9) << c.index;
    EXPECT_NEAR (f.out[1], 0.0041667, 1e-7);
    EXPECT_EQ (f.out[2400], 10.0); // the target exactly, not a sum of increments
    EXPECT_EQ (f.endEvents, 1);
}

TEST (SegmentRamp, ASecondValueCutsTheLineWhereItStands)
{
    RampFixture f (50.0, 48000.0, 240);
    f.send ({10.0});
    f.run (5); // 1200 samples: halfway, at 5
    f.send ({0.0}, 0);
    f.run (12);
    EXPECT_NEAR (f.out[1200], 5.0, 1e-9);
    EXPECT_NEAR (f.out[1201], 5.0 - 5.0 / 2400.0, 1e-9);
    EXPECT_EQ (f.out[1200 + 2400], 0.0);
    EXPECT_EQ (f.endEvents, 1);
}

TEST (SegmentRamp, AnEventInsideTheBlockStartsAtItsOffset)
{
    RampFixture f (50.0, 48000.0, 64);
    f.send ({10.0}, 10);
    f.run (40);
    for (std::size_t i = 0; i <= 10; ++i)
        EXPECT_EQ (f.out[i], 0.0) << i;
    EXPECT_NEAR (f.out[11], 10.0 / 2400.0, 1e-12);
    EXPECT_EQ (f.out[2410], 10.0);
    EXPECT_LT (f.out[2409], 10.0);
}

TEST (SegmentRamp, MidBlockValueContinuesTheOldLineBeforeIt)
{
    RampFixture f (10.0, 1000.0, 16); // 10 samples per line
    f.send ({10.0});
    f.run (1);         // at 10 from sample 10 on
    f.send ({0.0}, 4); // sample 20: holds 10 until then
    f.run (2);
    EXPECT_EQ (f.out[19], 10.0);
    EXPECT_EQ (f.out[20], 10.0);
    EXPECT_EQ (f.out[21], 9.0);
    EXPECT_EQ (f.out[30], 0.0);
}

TEST (SegmentRamp, RampTimeZeroJumpsAtTheNextBlock)
{
    RampFixture f (0.0, 48000.0, 32);
    f.run (1);
    f.send ({7.0}, 20); // the jump ignores the offset
    f.run (1);
    EXPECT_EQ (f.out[31], 0.0);
    EXPECT_EQ (f.out[32], 7.0);
    f.run (1); // nothing left to play: the value holds
    EXPECT_EQ (f.out[64], 7.0);
    EXPECT_EQ (f.out[95], 7.0);
}

TEST (SegmentRamp, PairsCarryTheirOwnTimes)
{
    RampFixture f (50.0, 1000.0, 64);
    f.send ({5.0, 0.0}); // a time of 0 is a one-sample step
    f.run (1);
    EXPECT_EQ (f.out[0], 0.0);
    EXPECT_EQ (f.out[1], 5.0);
    EXPECT_EQ (f.ramp.rampTime(), 0.0); // kept

    RampFixture g (50.0, 1000.0, 64);
    g.send ({4.0, 4.0, 0.0, 8.0, 2.0}); // up over 4, down over 8, then 2 over the kept 8 ms
    g.run (1);
    EXPECT_EQ (g.out[2], 2.0);
    EXPECT_EQ (g.out[4], 4.0);
    EXPECT_EQ (g.out[8], 2.0);
    EXPECT_EQ (g.out[12], 0.0);
    EXPECT_EQ (g.out[16], 1.0);
    EXPECT_EQ (g.out[20], 2.0);
    EXPECT_EQ (g.ramp.rampTime(), 8.0);
}

TEST (SegmentRamp, WithoutKeepTimeTheRampTimeFallsToZeroAtTheEnd)
{
    RampFixture f (5.0, 1000.0, 64, false);
    f.send ({3.0, 10.0});
    EXPECT_EQ (f.ramp.rampTime(), 5.0); // a given time is not kept
    f.run (1);
    EXPECT_EQ (f.out[10], 3.0);
    EXPECT_EQ (f.endEvents, 1);
    EXPECT_EQ (f.ramp.rampTime(), 0.0);
    f.send ({1.0}, 30); // ramp time 0 now: a jump at the next block
    f.run (1);
    EXPECT_EQ (f.out[64], 1.0);
}

TEST (SegmentRamp, ScheduleRampGlidesOverItsFixedTime)
{
    RampFixture f (30.0, 44100.0, 128);
    f.schedule ({1.0, 99.0}, 5); // only element 0 counts
    f.run (12);
    EXPECT_LT (f.out[5 + 1322], 1.0);
    EXPECT_EQ (f.out[5 + 1323], 1.0);

    RampFixture zero (0.0, 44100.0, 16);
    zero.schedule ({2.0}, 3); // ramp time 0: a one-sample step at the event, not a jump
    zero.run (1);
    EXPECT_EQ (zero.out[3], 0.0);
    EXPECT_EQ (zero.out[4], 2.0);
}

TEST (SegmentRamp, EmptyAndNonFiniteListsAreHarmless)
{
    RampFixture f (50.0, 1000.0, 16);
    f.send ({});
    f.schedule ({});
    f.run (1);
    EXPECT_EQ (f.out, std::vector<double> (16, 0.0));
    f.send ({1.0, NAN}); // a NaN time is a one-sample step, never a segment that does not end
    f.run (2);
    EXPECT_EQ (f.out[17], 1.0);
    EXPECT_EQ (f.out[47], 1.0);
    EXPECT_EQ (f.endEvents, 1); // the step ended
}

TEST (SegmentRamp, ManyEventsInOneBlockStillEndOnTheLastTarget)
{
    RampFixture f (0.0, 1000.0, 512);
    f.ramp.setRampTime (1.0); // one-sample segments
    for (int k = 0; k < 400; ++k)
        f.send ({static_cast<double> (k), 1.0}, k);
    f.run (1);
    EXPECT_EQ (f.out[400], 399.0);
    EXPECT_EQ (f.out[511], 399.0);
}

TEST (PatcherClock, SyncTimePlacesTheEventInTheBlock)
{
    struct SyncCase
    {
        double time;
        int offset;
    };
    PatcherClock clock;
    clock.setSampleRate (48000.0);
    clock.blockSize = 256;
    const double engineTime = 1000.0;
    for (const SyncCase c :
         {SyncCase{1002.5, 120}, {1000.0, 0}, {999.0, 0}, {1100.0, 255}, {1000.0 + 0.49 / 48.0, 0}, {NAN, 0}})
    {
        clock.syncTime (c.time, engineTime);
        EXPECT_EQ (clock.sampleOffset, c.offset) << c.time;
    }
    clock.syncTime (1002.5, engineTime);
    EXPECT_EQ (clock.currentTime, 1002.5);

    clock.setSampleRate (1000.0); // one sample per ms: halves are exact
    for (const SyncCase c : {SyncCase{1000.5, 1}, {1001.5, 2}, {1002.4, 2}})
    {
        clock.syncTime (c.time, engineTime);
        EXPECT_EQ (clock.sampleOffset, c.offset) << c.time;
    }
}

} // namespace
} // namespace RNBO
