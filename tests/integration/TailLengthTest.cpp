#include "TestHostRunner.h"
#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int rate = 48000;

double reportedTail (const juce::String& decay)
{
    const auto run =
        runTestHost ({"info", bundlePath(), "--rate", juce::String (rate), "--set", "Decay=" + decay});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return (double)run.json()["tail"];
}

// Seconds from the impulse until the louder output channel last stands within 90 dB of its peak.
double timeToMinus90dB (const juce::AudioBuffer<float>& out, int impulseAt)
{
    float peak = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        peak = std::max (peak, out.getMagnitude (ch, 0, out.getNumSamples()));
    if (peak <= 0.0f)
        return 0.0; // silent: nothing to measure
    const float floor = peak * std::pow (10.0f, -90.0f / 20.0f);
    int last = impulseAt;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = out.getNumSamples() - 1; i > last; --i)
            if (std::abs (out.getSample (ch, i)) >= floor)
            {
                last = i;
                break;
            }
    return (last + 1 - impulseAt) / (double)rate;
}
} // namespace

// A host stops rendering once the reported tail has passed: it must hold the whole audible decay of
// an impulse, yet not keep the host rendering silence for longer than the decay itself.
TEST (TailLength, ReportedTailCoversTheImpulseResponseAndAtMostDoublesIt)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("impulse.wav"), out = scratch.file ("out.wav");
    const int impulseAt = rate; // past start-up ramps
    juce::AudioBuffer<float> impulse (2, impulseAt + 1);
    impulse.clear();
    impulse.setSample (0, impulseAt, 1.0f);
    impulse.setSample (1, impulseAt, 1.0f);
    writeWav (in, impulse, rate);

    double previous = 0.0;
    for (const char* decay : {"0", "50", "100"})
    {
        const double tail = reportedTail (decay);
        EXPECT_GT (tail, previous) << "Decay " << decay << ": a longer decay reports a longer tail";
        previous = tail;

        const auto run = runTestHost ({"render", bundlePath(), "--in", in.getFullPathName(), "--out",
                                       out.getFullPathName(), "--rate", juce::String (rate), "--tail",
                                       juce::String (std::min (2.0 * tail, 600.0)), "--set",
                                       juce::String ("Decay=") + decay},
                                      600000);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = readWav (out);
        const int latency = (int)run.json()["latency"];
        const double measured = timeToMinus90dB (rendered, impulseAt + latency);
        ASSERT_GT (measured, 0.0) << "Decay " << decay << ": the plug-in's output is silent";
        EXPECT_GE (tail, measured) << "Decay " << decay;
        EXPECT_LE (tail, 2.0 * measured) << "Decay " << decay;
    }
}
