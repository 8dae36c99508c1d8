#include "TestHostRunner.h"
#include <gtest/gtest.h>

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

// Renders a unit impulse through the plug-in whose default state has the given patch values changed
// (the diagnostic switches are no host parameters: they travel in the state).
struct ImpulseRender
{
    juce::AudioBuffer<float> operator() (const std::map<juce::String, double>& values)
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

        juce::AudioBuffer<float> impulse (2, length);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        writeWav (in, impulse, rate);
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
