/*
 * Tests the meter data path. DrawData measures dry and wet blocks into per-channel peaks and
 * per-window RMS values, and takeIfChanged hands them over as a snapshot, resetting the peaks and
 * emptying the queues. RmsMeter gathers samples across pushes into windows whose length is the
 * sample rate times the window time in milliseconds, and queues only the newest values.
 * NewestValues is a queue that one thread drains while another pushes. The helpers build constant
 * buffers and drain one meter channel into a vector.
 */
#include "plugin/MeterData.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
    return buffer;
}

std::vector<float> take (ZK::RmsMeter& meter, int channel)
{
    std::vector<float> values;
    meter.takeValues (channel, values);
    return values;
}

TEST (DrawData, AConstantInputSetsThePeaksAndGivesOneRmsValuePerWindow)
{
    ZK::DrawData draw;
    draw.prepare (48000.0);
    const auto block = constant (2, 512, 0.5f);
    for (int k = 0; k < 4; ++k) // 2048 samples: one full 1920-sample window
        draw.measureDry (block, 0, 512);

    ZK::DrawSnapshot snapshot;
    ASSERT_TRUE (draw.takeIfChanged (snapshot));
    EXPECT_EQ (snapshot.peakDry, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ (snapshot.peakWet, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ (snapshot.rmsDry[0], std::vector<float>{0.5f});
    EXPECT_EQ (snapshot.rmsDry[1], std::vector<float>{0.5f});
    EXPECT_TRUE (snapshot.rmsWet[0].empty());

    // Taken: nothing changed until the next block, whose lower peak shows (the peaks went back to 0) and
    // whose samples complete no window (the queues were emptied).
    EXPECT_FALSE (draw.takeIfChanged (snapshot));
    // A quarter of a 1920-sample window at 48 kHz, so it shows the new peak but adds no RMS value.
    draw.measureDry (constant (2, 64, 0.25f), 0, 64);
    ASSERT_TRUE (draw.takeIfChanged (snapshot));
    EXPECT_EQ (snapshot.peakDry, (std::array<float, 2>{0.25f, 0.25f}));
    EXPECT_TRUE (snapshot.rmsDry[0].empty());
}

TEST (DrawData, ASilentBlockAfterTheResetRaisesThePeaksToTheFloor)
{
    ZK::DrawData draw;
    draw.prepare (48000.0);
    ZK::DrawSnapshot snapshot;
    draw.measureDry (constant (2, 64, -0.75f), 0, 64);
    ASSERT_TRUE (draw.takeIfChanged (snapshot));
    EXPECT_EQ (snapshot.peakDry[1], 0.75f);

    // Four channels, so measureWet can read work channels two and three.
    juce::AudioBuffer<float> silent (4, 64);
    silent.clear();
    draw.measureDry (silent, 0, 64);
    draw.measureWet (silent, 2, 0, 64);
    ASSERT_TRUE (draw.takeIfChanged (snapshot));
    // The take reset the peaks to 0, but a silent block leaves them at 1.0e-9, not 0.
    EXPECT_EQ (snapshot.peakDry, (std::array<float, 2>{1.0e-9f, 1.0e-9f}));
    EXPECT_EQ (snapshot.peakWet, (std::array<float, 2>{1.0e-9f, 1.0e-9f}));
}

TEST (DrawData, WetMetersReadWorkChannelsTwoAndThreeOnlyForTheHostsChannels)
{
    ZK::DrawData draw;
    draw.prepare (44100.0);
    juce::AudioBuffer<float> work (4, 1764);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill (work.getWritePointer (c), 0.1f * float (c + 1), 1764);

    // One host channel, so wet channel 0 reads work channel 2 (0.3) and work channel 3 (0.4) is
    // never read. 1764 samples at 44.1 kHz make exactly one 40 ms window.
    draw.measureWet (work, 1, 0, 1764);
    ZK::DrawSnapshot snapshot;
    ASSERT_TRUE (draw.takeIfChanged (snapshot));
    EXPECT_EQ (snapshot.peakWet[0], 0.3f);
    EXPECT_EQ (snapshot.peakWet[1], 0.0f);
    ASSERT_EQ (snapshot.rmsWet[0].size(), 1u);
    EXPECT_NEAR (snapshot.rmsWet[0][0], 0.3f, 1e-6f);
    EXPECT_TRUE (snapshot.rmsWet[1].empty());
    EXPECT_TRUE (snapshot.rmsDry[0].empty());
}

TEST (RmsMeter, WindowsSpanBlocksAndQueueOldestFirst)
{
    ZK::RmsMeter meter (40.0f);
    meter.prepare (44100.0f, 2); // windows of 1764 samples

    const auto half = constant (1, 882, 0.5f);
    const auto quarter = constant (1, 1000, 0.25f);
    meter.push (0, half, 0, 0, 882);
    // 882 + 881 = 1763 samples of 0.5, one short of the 1764-sample window.
    meter.push (0, half, 0, 0, 881);
    EXPECT_TRUE (take (meter, 0).empty()); // one sample short of a window

    meter.push (0, quarter, 0, 0, 1000); // completes window 1 with 1 sample of 0.25, starts window 2
    meter.push (0, quarter, 0, 0, 765);  // completes window 2: all 0.25
    const auto values = take (meter, 0);
    ASSERT_EQ (values.size(), 2u);
    // Window 1 holds 1763 squares of 0.25 and one of 0.0625; window 2 holds the quarter block's
    // other 999 samples plus 765 more, all 0.25.
    EXPECT_NEAR (values[0], std::sqrt ((1763 * 0.25 + 0.0625) / 1764.0), 1e-6);
    EXPECT_EQ (values[1], 0.25f);
    EXPECT_TRUE (take (meter, 1).empty());
}

TEST (RmsMeter, KeepsOnlyTheNewestValuesWhileNobodyTakesThem)
{
    ZK::RmsMeter meter (1.0f);
    meter.prepare (1000.0f, 2); // one-sample windows: every pushed sample is one value
    juce::AudioBuffer<float> ramp (1, 300);
    for (int i = 0; i < 300; ++i)
        ramp.setSample (0, i, float (i));
    // 300 one-sample windows give 300 values, more than the queue keeps, so the oldest are
    // dropped.
    meter.push (1, ramp, 0, 0, 300);

    const auto values = take (meter, 1);
    ASSERT_EQ (values.size(), ZK::RmsMeter::maxQueuedValues);
    // The newest maxQueuedValues values survive: with the ramp, the first kept value equals its
    // index.
    EXPECT_EQ (values.front(), float (300 - ZK::RmsMeter::maxQueuedValues));
    EXPECT_EQ (values.back(), 299.0f);
    EXPECT_TRUE (take (meter, 1).empty());
}

TEST (RmsMeter, UnpreparedOrEmptyMetersMeasureNothing)
{
    const auto block = constant (2, 4000, 1.0f);
    ZK::RmsMeter never (40.0f);
    // Never prepared, so there is no window length and no value.
    never.push (0, block, 0, 0, 4000);
    EXPECT_TRUE (take (never, 0).empty());

    ZK::RmsMeter noRate (40.0f);
    // A zero rate gives no window either.
    noRate.prepare (0.0f, 2);
    noRate.push (0, block, 0, 0, 4000);
    EXPECT_TRUE (take (noRate, 0).empty());
}

TEST (RmsMeter, ClearingTheWindowRestartsItAndPreparingDropsQueuedValues)
{
    ZK::RmsMeter meter (40.0f);
    meter.prepare (48000.0f, 2);
    const auto loud = constant (1, 1920, 1.0f);
    juce::AudioBuffer<float> silent (1, 1920);
    silent.clear();

    meter.push (0, loud, 0, 0, 960);
    // The 960 loud samples are discarded, so the 1920 silent ones fill exactly one window of 0.
    meter.requestClear();
    meter.push (0, silent, 0, 0, 1920);
    EXPECT_EQ (take (meter, 0), std::vector<float>{0.0f});

    meter.push (0, loud, 0, 0, 1920);
    // Preparing again drops the value of the window just completed.
    meter.prepare (48000.0f, 2);
    EXPECT_TRUE (take (meter, 0).empty());
}

TEST (NewestValues, AConcurrentReaderSeesIncreasingValuesAndTheLastOne)
{
    ZK::NewestValues<float, 16> queue;
    constexpr int count = 200000;
    std::thread producer (
        [&]
        {
            for (int i = 1; i <= count; ++i)
                queue.push (float (i));
        });

    std::vector<float> seen;
    float last = 0.0f;
    bool increasing = true;
    // The reader stops once the final value arrives; with only 16 slots it may miss values pushed
    // while it lags, so the test checks only that what it sees increases and ends at count.
    while (last < float (count))
    {
        seen.clear();
        queue.takeAll (seen);
        for (float v : seen)
        {
            increasing = increasing && v > last;
            last = v;
        }
    }
    producer.join();
    EXPECT_TRUE (increasing);
    EXPECT_EQ (last, float (count));
}

} // namespace
