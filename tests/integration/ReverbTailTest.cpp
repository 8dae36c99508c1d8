/*
 * Renders audio through the built plug-in with the test host and checks its output in three ways.
 * An impulse must leave a tail on both channels that falls 60 dB and lasts longer at a higher
 * Decay. A sine at four times full scale must stay within ±1. Noise at 44.1, 48 and 96 kHz must
 * give only finite samples. Each render writes its input to a WAV file in a fresh scratch folder,
 * runs the host's render command on it and reads the result back.
 */
#include "TestHostRunner.h"
#include <gtest/gtest.h>

#include <cmath>

// The whole plug-in at its default program (Amount 100: the wet pair alone), through the test host.
namespace
{
constexpr int rate = 48000;

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int sampleRate, double tailSeconds,
                                 const juce::StringArray& settings = {})
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    writeWav (in, input, sampleRate);
    // Every render uses 512-sample blocks. The host adds tailSeconds of output after the input, so
    // one second of input with a 2 s tail comes back as 3 s.
    juce::StringArray args{"render",  bundlePath(),
                           "--in",    in.getFullPathName(),
                           "--out",   out.getFullPathName(),
                           "--rate",  juce::String (sampleRate),
                           "--block", "512",
                           "--tail",  juce::String (tailSeconds)};
    // Each setting becomes its own --set pair, so {"Decay=@0.2"} adds "--set", "Decay=@0.2".
    for (const auto& s : settings)
        args.addArray ({"--set", s});
    const auto run = runTestHost (args);
    // A failed run is reported but does not stop the test. The caller then gets whatever readWav
    // finds, which is an empty buffer if no file was written.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return readWav (out);
}

juce::AudioBuffer<float> impulse (int length, int at)
{
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    // The impulse is one sample of 0.5 on both channels at index at; every other sample is zero.
    audio.setSample (0, at, 0.5f);
    audio.setSample (1, at, 0.5f);
    return audio;
}

// Level in dB of each 50 ms window of one channel.
std::vector<double> windowLevels (const juce::AudioBuffer<float>& audio, int channel, int sampleRate)
{
    // A window is 1/20 s, which is 2400 samples at 48 kHz; a partial window at the end is dropped.
    const int window = sampleRate / 20;
    std::vector<double> levels;
    for (int from = 0; from + window <= audio.getNumSamples(); from += window)
    {
        const double rms = audio.getRMSLevel (channel, from, window);
        // The 1e-12 offset keeps silence finite: an all-zero window gives 20·log10(1e-12) = -240
        // dB instead of minus infinity.
        levels.push_back (20.0 * std::log10 (rms + 1e-12));
    }
    return levels;
}

// Seconds from the loudest window until the level stays 60 dB below it.
double tailSeconds (const std::vector<double>& levels)
{
    // The levels must not be empty, because the peak is dereferenced.
    const auto peak = std::max_element (levels.begin(), levels.end());
    auto last = peak;
    // Every window after the peak is scanned, not just those up to the first quiet one, so a later
    // rise above peak − 60 dB moves the end out.
    for (auto it = peak; it != levels.end(); ++it)
        if (*it > *peak - 60.0)
            last = it;
    // Window counts convert to seconds at 20 windows per second. For example, a last loud window
    // 10 after the peak gives 0.5 s.
    return (double)(last - peak) / 20.0;
}
} // namespace

TEST (ReverbTail, AnImpulseGivesADecayingTailOnBothOutputsThatGrowsWithDecay)
{
    // Half a second of input, with the impulse at sample 1000.
    const auto input = impulse (rate / 2, 1000);
    const auto shortTail = render (input, rate, 8.0, {"Decay=@0.2"});
    const auto longTail = render (input, rate, 8.0, {"Decay=@0.8"});
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto levels = windowLevels (shortTail, ch, rate);
        const auto longLevels = windowLevels (longTail, ch, rate);
        const double peak = *std::max_element (levels.begin(), levels.end());
        EXPECT_GT (peak, -80.0) << "channel " << ch << " carries the tail";
        EXPECT_LT (levels.back(), peak - 60.0) << "channel " << ch << " decays";
        EXPECT_GT (tailSeconds (levels), 0.2) << "channel " << ch;
        // The higher Decay setting must lengthen the measured tail by more than 20 percent.
        EXPECT_GT (tailSeconds (longLevels), 1.2 * tailSeconds (levels)) << "channel " << ch;
    }
}

TEST (ReverbTail, AFullScaleSinePlus12DbNeverExceedsTheLimitersCeiling)
{
    juce::AudioBuffer<float> sine (2, 2 * rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (
                ch, i, 4.0f * (float)std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    const auto out = render (sine, rate, 1.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The peak over the whole render, tail included, must be at most 1.0, and above 0.1 so
        // that a silent output cannot pass.
        EXPECT_LE (out.getMagnitude (ch, 0, out.getNumSamples()), 1.0f) << "channel " << ch;
        EXPECT_GT (out.getMagnitude (ch, 0, out.getNumSamples()), 0.1f) << "channel " << ch << " is heard";
    }
}

TEST (ReverbTail, RendersHoldNoNaNOrInfinityAtEveryRate)
{
    for (const int r : {44100, 48000, 96000})
    {
        // The generator is re-created with seed 5 for each rate, so every rate gets the same noise
        // sequence.
        juce::Random random (5);
        juce::AudioBuffer<float> noise (2, r);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, random.nextFloat() - 0.5f);
        const auto out = render (noise, r, 2.0);
        // One second of input plus the 2 s tail gives 3·r samples, for example 144000 at 48 kHz.
        ASSERT_EQ (out.getNumSamples(), 3 * r);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* y = out.getReadPointer (ch);
            int bad = 0;
            for (int i = 0; i < out.getNumSamples(); ++i)
                bad += std::isfinite (y[i]) ? 0 : 1;
            EXPECT_EQ (bad, 0) << r << " Hz, channel " << ch;
        }
    }
}
