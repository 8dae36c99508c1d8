/*
 * Checks what a host sees of the plug-in through the test host: its identity strings and MIDI
 * flags, which bus layouts it accepts, and that one- and two-channel files render to stereo of the
 * input length plus the requested tail. It also checks that each bad request ends the host with a
 * nonzero exit and exactly one line of its own naming the problem. Audio passes in and out as WAV
 * files in a scratch folder that each test creates.
 */
#include "TestHostRunner.h"
#include <gtest/gtest.h>

namespace
{
// Writes a 0.5 click every 4000 samples, starting at 100 and shifted 7 samples per channel so the
// channels differ. For example, channel 1 of 24000 samples gets clicks at 107, 4107 and so on up
// to 20107, six clicks in all.
juce::AudioBuffer<float> clicks (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 100 + ch * 7; i < length; i += 4000)
            audio.setSample (ch, i, 0.5f);
    return audio;
}

// Returns false at the first NaN or infinity on any channel.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (!std::isfinite (audio.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (PluginIdentity, HostSeesNameVendorCategoryVersionAndNoMidi)
{
    const auto run = runTestHost ({"info", bundlePath(), "--rate", "48000", "--block", "512"});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto info = run.json();
    EXPECT_EQ (info["name"].toString(), "Tarnwell Reverb");
    EXPECT_EQ (info["vendor"].toString(), "Verrin by Lumbrix");
    EXPECT_EQ (info["category"].toString(), "Fx|Reverb");
    EXPECT_EQ (info["version"].toString(), "1.0.4.0");
    EXPECT_FALSE ((bool)info["acceptsMidi"]);
    EXPECT_FALSE ((bool)info["producesMidi"]);
}

TEST (PluginIdentity, AcceptsMonoOrStereoInWithStereoOutOnly)
{
    const auto run = runTestHost ({"info", bundlePath()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // Keys name input and output channel counts, so "1-2" means mono in and stereo out.
    const auto layouts = run.json()["layouts"];
    EXPECT_TRUE ((bool)layouts["1-2"]);
    EXPECT_TRUE ((bool)layouts["2-2"]);
    EXPECT_FALSE ((bool)layouts["1-1"]);
    EXPECT_FALSE ((bool)layouts["2-1"]);
}

TEST (PluginRender, MonoAndStereoFilesRenderToStereoOfTheSameLengthPlusTail)
{
    for (int channels : {1, 2})
    {
        ScratchFolder scratch;
        const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
        writeWav (in, clicks (channels, 24000), 48000.0);
        // The uneven block sizes, including a single sample, exercise processing across irregular
        // host buffers. A 0.5 s tail at 48000 Hz adds 24000 samples.
        const auto run = runTestHost ({"render", bundlePath(), "--in", in.getFullPathName(), "--out",
                                       out.getFullPathName(), "--rate", "48000", "--blocks",
                                       "441,300,1,512,97", "--tail", "0.5", "--set", "Amount=0"});
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = readWav (out);
        EXPECT_EQ (rendered.getNumChannels(), 2);
        EXPECT_EQ (rendered.getNumSamples(), 24000 + 24000);
        EXPECT_TRUE (allFinite (rendered));
        // At Amount 0 the equal-power mix passes the dry clicks whole.
        EXPECT_NEAR (rendered.getMagnitude (0, 0, rendered.getNumSamples()), 0.5f, 1.0e-4f)
            << channels << " channel(s)";
        // For a mono file the right output must also peak at 0.5, so the one input channel reaches
        // both outputs.
        EXPECT_NEAR (rendered.getMagnitude (1, 0, rendered.getNumSamples()), 0.5f, 1.0e-4f)
            << channels << " channel(s)";
    }
}

TEST (TestHostErrors, BadRequestsFailWithOneClearLine)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav");
    writeWav (in, clicks (2, 1000), 48000.0);
    struct Case
    {
        juce::StringArray args;
        const char* expected;
    };
    // In order: a bundle path that does not exist, a folder holding no plug-in, an input WAV that
    // does not exist, a parameter name the plug-in lacks, and a block size of zero.
    const Case cases[] = {
        {{"info", scratch.file ("missing.vst3").getFullPathName()}, "no such bundle"},
        {{"info", scratch.folder.getFullPathName()}, "no VST3 plug-in found"},
        {{"render", bundlePath(), "--in", scratch.file ("none.wav").getFullPathName(), "--out",
          scratch.file ("o.wav").getFullPathName()},
         "cannot read audio file"},
        {{"render", bundlePath(), "--in", in.getFullPathName(), "--out",
          scratch.file ("o.wav").getFullPathName(), "--set", "No Such Parameter=1"},
         "unknown parameter"},
        {{"info", bundlePath(), "--block", "0"}, "not a positive whole number"},
    };
    for (const auto& c : cases)
    {
        const auto run = runTestHost (c.args);
        EXPECT_NE (run.exitCode, 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains (c.expected)) << run.output;
        // One line of its own (debug builds of JUCE may add diagnostic lines of theirs).
        juce::StringArray lines;
        // Trimming first stops a trailing newline from adding an empty line. Only lines with the
        // host's own prefix are counted.
        lines.addLines (run.output.trim());
        int own = 0;
        for (const auto& line : lines)
            own += line.startsWith ("twv_testhost:") ? 1 : 0;
        EXPECT_EQ (own, 1) << run.output;
    }
}
