#include "TestHostRunner.h"
#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <map>

namespace
{
constexpr int rate = 48000;
constexpr int length = 2 * rate;

juce::String stateText (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int)block.getSize());
}

// Renders a unit impulse (or another input) through the plug-in whose default state has the given patch
// values changed (the diagnostic switches are no host parameters: they travel in the state).
struct ImpulseRender
{
    juce::AudioBuffer<float> operator() (const std::map<juce::String, double>& values)
    {
        juce::AudioBuffer<float> impulse (2, length);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        return (*this) (values, impulse);
    }

    juce::AudioBuffer<float> operator() (const std::map<juce::String, double>& values,
                                         const juce::AudioBuffer<float>& input)
    {
        const auto defaults = scratch.file ("defaults.state"), changed = scratch.file ("changed.state");
        const auto in = scratch.file ("impulse.wav"), out = scratch.file ("out.wav");
        auto run = runTestHost ({"state", bundlePath(), "--out", defaults.getFullPathName()});
        EXPECT_EQ (run.exitCode, 0) << run.output;
        auto state = juce::JSON::parse (stateText (defaults));
        auto preset = juce::JSON::parse (state["rnbo"].toString());
        for (const auto& [name, value] : values)
        {
            auto* entry = preset.getProperty (name, {}).getDynamicObject();
            EXPECT_NE (entry, nullptr) << name;
            if (entry != nullptr)
                entry->setProperty ("value", value);
        }
        state.getDynamicObject()->setProperty ("rnbo", juce::JSON::toString (preset, true));
        EXPECT_TRUE (changed.replaceWithText (juce::JSON::toString (state)));

        writeWav (in, input, rate);
        run = runTestHost ({"render", bundlePath(), "--in", in.getFullPathName(), "--out",
                            out.getFullPathName(), "--rate", juce::String (rate), "--block", "512",
                            "--state-in", changed.getFullPathName()});
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readWav (out);
    }
    ScratchFolder scratch;
};

// The largest magnitude after the direct sound: what the wet path left behind.
float tailPeak (const juce::AudioBuffer<float>& audio)
{
    const int from = rate / 10; // past the dry impulse and the patch's latency
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = std::max (peak, audio.getMagnitude (ch, from, audio.getNumSamples() - from));
    return peak;
}

// Power per FFT bin over the steady part of a signal (Hann windows overlapping by half, from 3 s on,
// when the tail has built up).
std::vector<double> powerSpectrum (const std::vector<float>& x)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> power (size / 2 + 1, 0.0);
    std::vector<float> frame (2 * size);
    for (std::size_t from = 3 * rate; from + size <= x.size(); from += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int n = 0; n < size; ++n)
            frame[std::size_t (n)] =
                x[from + std::size_t (n)] *
                (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * float (n) / size));
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        for (std::size_t k = 0; k < power.size(); ++k)
            power[k] += double (frame[k]) * double (frame[k]);
    }
    return power;
}

// Power between lo and hi Hz of the output over that of the input, in dB.
double bandGainDb (const std::vector<double>& in, const std::vector<double>& out, double lo, double hi)
{
    double a = 0.0, b = 0.0;
    for (std::size_t k = 0; k < in.size(); ++k)
        if (const double hz = double (k) * rate / double (2 * (in.size() - 1)); hz >= lo && hz < hi)
        {
            a += out[k];
            b += in[k];
        }
    return 10.0 * std::log10 (a / b);
}

// The bass (40-100 Hz) against the mids (700-1400 Hz) of an output, each relative to the input, in dB.
double bassBalanceDb (const std::vector<float>& input, const std::vector<float>& output)
{
    const auto in = powerSpectrum (input), out = powerSpectrum (output);
    return bandGainDb (in, out, 40.0, 100.0) - bandGainDb (in, out, 700.0, 1400.0);
}

std::vector<float> channelMix (const juce::AudioBuffer<float>& audio, float left, float right)
{
    std::vector<float> mix (std::size_t (audio.getNumSamples()));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        mix[std::size_t (i)] = left * audio.getSample (0, i) + right * audio.getSample (1, i);
    return mix;
}

} // namespace

TEST (ReverbRouting, BothRoomsOffSilenceTheReverb)
{
    ImpulseRender render;
    // The binaural stage is bypassed so that the tail reaches the output whatever the HRIR data.
    EXPECT_GT (tailPeak (render ({{"D-ZUB_debug", 1.0}})), 1e-4f);
    EXPECT_EQ (tailPeak (render ({{"D-ZUB_debug", 1.0}, {"D-room1_debug", 0.0}, {"D-room2_debug", 0.0}})),
               0.0f);
}

// The reverb core seeds its noise from the clock, so two renders never match sample for sample: these
// checks compare what is there against exact silence.
TEST (ReverbRouting, TheTailReachesTheOutputThroughAndAroundTheBinauralStage)
{
    ImpulseRender render;
    const std::map<juce::String, double> sourcesOff{
        {"D-ZUB-A_debug", 0.0}, {"D-ZUB-B_debug", 0.0}, {"D-ZUB-C_debug", 0.0}};
    auto bypassed = [] (std::map<juce::String, double> values)
    {
        values["D-ZUB_debug"] = 1.0;
        return values;
    };
    EXPECT_GT (tailPeak (render ({})), 1e-4f) << "through the binaural stage";
    EXPECT_GT (tailPeak (render (bypassed ({}))), 1e-4f) << "around it";
    EXPECT_EQ (tailPeak (render (sourcesOff)), 0.0f) << "all six sources faded out";
    EXPECT_EQ (tailPeak (render (bypassed (sourcesOff))), 0.0f) << "all six sources faded out, bypassed";
}

// Below a few hundred hertz a head is acoustically transparent: each ear hears the sum of the sources
// that reach the binaural stage, with no colouring of its own. So at the default program, with white
// noise in, the bass of the tail against its mids (each relative to the input) must come out of the
// binaural stage as it is in the sum of the sources routed around it. Measured sets without a low end
// of their own took about 6 dB more out of the 40-100 Hz band.
TEST (ReverbRouting, TheBinauralStageKeepsTheBassOfTheTailThatReachesIt)
{
    ImpulseRender render;
    juce::Random random (39);
    juce::AudioBuffer<float> noise (2, 10 * rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    const auto input = channelMix (noise, 0.5f, 0.5f);

    const auto through = render ({}, noise);
    const auto around = render ({{"D-ZUB_debug", 1.0}}, noise);
    ASSERT_EQ (through.getNumSamples(), noise.getNumSamples());
    ASSERT_EQ (around.getNumSamples(), noise.getNumSamples());
    const double reachingIt = bassBalanceDb (input, channelMix (around, 0.5f, 0.5f));
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto ear = channelMix (through, ch == 0 ? 1.0f : 0.0f, ch == 0 ? 0.0f : 1.0f);
        EXPECT_NEAR (bassBalanceDb (input, ear), reachingIt, 3.0) << "channel " << ch;
    }
}

// A host that reopens a project restores the plug-in from its own state; what it hears then must be what
// it heard when it first inserted the plug-in. The equaliser's bands take their settings from lists that a
// fresh instance receives once and a restore sends again, so the checks look where the default bands
// act: the side's lift at the bottom and the top, the mid's cut around 500 Hz.
TEST (ReverbRouting, AFreshInstanceColoursTheTailAsItsRestoredStateDoes)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("noise.wav"), fresh = scratch.file ("fresh.wav"),
               restored = scratch.file ("restored.wav"), state = scratch.file ("fresh.state");
    juce::Random random (7);
    juce::AudioBuffer<float> noise (2, 10 * rate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
    writeWav (in, noise, rate);
    auto render = [&] (const juce::StringArray& own)
    {
        auto arguments = own;
        arguments.addArray ({"--in", in.getFullPathName(), "--rate", juce::String (rate), "--block", "512"});
        return runTestHost (arguments);
    };
    auto run = render ({"render", bundlePath(), "--out", fresh.getFullPathName(), "--state-out",
                        state.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    run = render ({"render", bundlePath(), "--out", restored.getFullPathName(), "--state-in",
                   state.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto first = readWav (fresh), again = readWav (restored);
    const auto input = powerSpectrum (channelMix (noise, 0.5f, 0.5f));
    struct Band
    {
        const char* name;
        float left, right; // the mix of the output that the band acts on
        double lo, hi;
    };
    for (const auto& band : {Band{"side, bass", 0.5f, -0.5f, 60.0, 150.0},
                             Band{"mid, around 500 Hz", 0.5f, 0.5f, 400.0, 630.0},
                             Band{"side, top", 0.5f, -0.5f, 8000.0, 12500.0}})
    {
        const double a = bandGainDb (input, powerSpectrum (channelMix (first, band.left, band.right)),
                                     band.lo, band.hi);
        const double b = bandGainDb (input, powerSpectrum (channelMix (again, band.left, band.right)),
                                     band.lo, band.hi);
        EXPECT_NEAR (a, b, 1.5) << band.name;
    }
}
