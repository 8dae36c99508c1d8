#include "TestHostRunner.h"
#include <gtest/gtest.h>

namespace
{
int reportedLatency (const juce::String& rate, const juce::String& block)
{
    const auto run = runTestHost ({"info", bundlePath(), "--rate", rate, "--block", block});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return (int)run.json()["latency"];
}

juce::AudioBuffer<float> noise (int length)
{
    juce::Random random (1234);
    juce::AudioBuffer<float> audio (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, random.nextFloat() - 0.5f);
    return audio;
}

// The delay (in samples) at which `out` best matches `in`, searched up to maxDelay.
int bestDelay (const float* in, const float* out, int from, int length, int maxDelay)
{
    int best = 0;
    double bestScore = -1.0;
    for (int d = 0; d <= maxDelay; ++d)
    {
        double score = 0.0;
        for (int i = from; i < from + length; ++i)
            score += (double)out[i] * in[i - d];
        if (score > bestScore)
        {
            bestScore = score;
            best = d;
        }
    }
    return best;
}
} // namespace

TEST (AudioPath, ReportedLatencyFollowsRateAndBlockSize)
{
    // Full power-of-two blocks run the patch directly: the patch's own latency alone.
    struct Case
    {
        const char* rate;
        const char* block;
        int latency;
    };
    for (const auto& c : {Case{"48000", "512", 443}, Case{"44100", "512", 439}, Case{"96000", "512", 487}})
        EXPECT_EQ (reportedLatency (c.rate, c.block), c.latency) << c.rate << "/" << c.block;

    // A host block that is not a power of two adds the block adapter's constant delay.
    EXPECT_GT (reportedLatency ("48000", "480"), reportedLatency ("48000", "512"));
}

TEST (AudioPath, IrregularBlocksGiveTheInputBackWithOneConstantDelayAndNoDropout)
{
    constexpr int rate = 48000, length = 3 * rate;
    ScratchFolder scratch;
    const auto in = scratch.file ("noise.wav"), out = scratch.file ("out.wav");
    const auto input = noise (length);
    writeWav (in, input, rate);

    const auto run = runTestHost ({"render", bundlePath(), "--in", in.getFullPathName(), "--out",
                                   out.getFullPathName(), "--rate", "48000", "--blocks",
                                   "441,300,1,512,97,13", "--set", "Amount=0"}); // the dry pair alone
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rendered = readWav (out);
    ASSERT_EQ (rendered.getNumSamples(), length);

    // The delay the host is told about equals the delay heard.
    const int from = rate; // past start-up ramps
    const int delay = bestDelay (input.getReadPointer (0), rendered.getReadPointer (0), from, 4096, 2048);
    EXPECT_EQ (delay, (int)run.json()["latency"]);

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = input.getReadPointer (ch);
        const float* y = rendered.getReadPointer (ch);
        double xy = 0.0, xx = 0.0;
        for (int i = from; i < length; ++i)
        {
            xy += (double)y[i] * x[i - delay];
            xx += (double)x[i - delay] * x[i - delay];
        }
        const double gain = xy / xx;
        EXPECT_GT (gain, 0.1) << "channel " << ch;
        double worst = 0.0;
        for (int i = from; i < length; ++i)
            worst = std::max (worst, std::abs (y[i] - gain * x[i - delay]));
        EXPECT_LT (worst, 1e-4) << "channel " << ch << ": a sample was lost, repeated or zeroed";
    }
}

// A host that compensates the reported latency lines the dry share up with every other track, and
// switching Bypass does not move the track in time. The input's length is a multiple of both block sizes,
// so a full-block host never sends a short one.
TEST (AudioPath, TheDryPairAndTheBypassedSignalComeOutExactlyAtTheReportedLatency)
{
    constexpr int length = 7680 * 12, at = 20000;
    ScratchFolder scratch;
    const auto in = scratch.file ("impulse.wav"), out = scratch.file ("out.wav");
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, at, 0.5f);
    impulse.setSample (1, at, 0.5f);

    for (const char* rate : {"44100", "48000", "96000"})
    {
        writeWav (in, impulse, juce::String (rate).getDoubleValue());
        for (const char* block : {"512", "480"})
        {
            for (const char* setting : {"Amount=0", "Bypass=1", "Amount=100"})
            {
                const auto run =
                    runTestHost ({"render", bundlePath(), "--in", in.getFullPathName(), "--out",
                                  out.getFullPathName(), "--rate", rate, "--block", block, "--set", setting});
                ASSERT_EQ (run.exitCode, 0) << run.output;
                const int latency = (int)run.json()["latency"];
                const auto rendered = readWav (out);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float* y = rendered.getReadPointer (ch);
                    int first = -1;
                    for (int i = 0; i < rendered.getNumSamples() && first < 0; ++i)
                        if (std::abs (y[i]) > 1e-6f)
                            first = i;
                    const auto where =
                        juce::String (rate) + "/" + block + " " + setting + " channel " + juce::String (ch);
                    if (juce::String (setting) == "Amount=100")
                    {
                        // The wet path's onset never comes before the reported latency.
                        if (first >= 0)
                        {
                            EXPECT_GE (first - at, latency) << where;
                        }
                        continue;
                    }
                    EXPECT_EQ (first - at, latency) << where;
                    EXPECT_NEAR (y[at + latency], 0.5f, 1e-3f) << where;
                }
            }
        }
    }
}

TEST (AudioPath, StateSavedOrRestoredWhilePlayingCostsNoBlock)
{
    // A host that saves (or saves and restores) its state every 20 to 60 ms on the message thread while
    // the audio thread plays, both on one CPU with the audio thread on the real-time scheduler where the
    // system allows it: no output block may go silent, at small and large blocks. Three seconds, so that
    // the message thread gets its saves in even when a loaded machine starves it (1.5 s gave 7 of 10).
    constexpr int rate = 48000, length = 288 * 512; // whole blocks of either size
    ScratchFolder scratch;
    const auto in = scratch.file ("noise.wav"), out = scratch.file ("out.wav");
    writeWav (in, noise (length), rate);
    struct Case
    {
        const char* block;
        bool restore;
    };
    for (const auto& c : {Case{"64", false}, Case{"512", false}, Case{"64", true}, Case{"512", true}})
    {
        juce::StringArray args{"render",       bundlePath(),
                               "--in",         in.getFullPathName(),
                               "--out",        out.getFullPathName(),
                               "--rate",       "48000",
                               "--block",      c.block,
                               "--set",        "Bypass=@1",
                               "--save-every", "20",
                               "--fifo"};
        if (c.restore)
            args.add ("--restore");
        const auto run = runTestHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto summary = run.json();
        const auto label = juce::String (c.block) + (c.restore ? " with restores" : "");
        EXPECT_EQ ((int)summary["silentBlocks"], 0) << label;
        // The state work really overlapped the blocks.
        EXPECT_GE ((int)summary["saves"], c.restore ? 5 : 10) << label;
        if (c.restore)
            EXPECT_GE ((int)summary["restores"], 5) << label;
        // The file says the same: no host block past the latency is all zero.
        const auto rendered = readWav (out);
        const int latency = (int)summary["latency"];
        const int blockSize = juce::String (c.block).getIntValue();
        int silent = 0;
        for (int start = (latency + blockSize - 1) / blockSize * blockSize; start + blockSize <= length;
             start += blockSize)
            silent += rendered.getMagnitude (0, start, blockSize) == 0.0f ? 1 : 0;
        EXPECT_EQ (silent, 0) << label;
    }
}
