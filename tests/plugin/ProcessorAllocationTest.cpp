#include "RealTimeProbe.h"
#include "ProcessorFixtures.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace twv_test
{
namespace
{

TEST (TWVAudioProcessor, ProcessingAllocatesNothingOncePrepared)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    EditorProcessor processor;
    processor.prepareToPlay (44100.0, 441);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor()); // meters on
    const Signal signal (20000);
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int n : {441, 17, 0, 441, 1, 1000, 300, 441, 2000, 441, 441})
    {
        blocks.emplace_back (2, n);
        for (int ch = 0; ch < 2; ++ch)
            blocks.back().copyFrom (ch, 0, signal.left.data(), n);
    }
    juce::MidiBuffer midi;

    RealTimeProbe probe;
    for (auto& block : blocks)
        processor.processBlock (block, midi);
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.locks(), 0);
    EXPECT_EQ (probe.systemCalls(), 0);
}

// The plug-in as a host builds it, on the real patch with its reverb core: an impulse, then noise, in
// blocks of the prepared size and of others.
TEST (TWVAudioProcessor, TheRealPatchAllocatesNothingOncePrepared)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (48000.0, 512);
    const Signal signal (20000);
    std::vector<juce::AudioBuffer<float>> blocks;
    for (int n : {512, 512, 17, 1000, 512, 1, 2048, 512})
    {
        blocks.emplace_back (2, n);
        for (int ch = 0; ch < 2; ++ch)
            blocks.back().copyFrom (ch, 0, signal.left.data(), n);
    }
    blocks.front().clear();
    blocks.front().setSample (0, 0, 1.0f);
    blocks.front().setSample (1, 0, 1.0f);
    juce::MidiBuffer midi;

    RealTimeProbe probe;
    for (auto& block : blocks)
        processor->processBlock (block, midi);
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.locks(), 0);
    EXPECT_EQ (probe.systemCalls(), 0);
}

// Every host block size from 1 to 4096 is a prepared size somewhere: the plug-in with every child built,
// prepared at each size of the table, then fed blocks of that size, shorter ones and a longer one than
// announced, noise after an impulse.
TEST (TWVAudioProcessor, TheRealPatchAllocatesNothingAtAnyPreparedBlockSize)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    const Signal signal (4 * 4096);
    for (const int prepared : {1, 2, 7, 64, 100, 480, 512, 1000, 1024, 2047, 4096})
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        processor->prepareToPlay (48000.0, prepared);
        std::vector<juce::AudioBuffer<float>> blocks;
        // Enough prepared-size blocks to pass the latency, then the odd sizes.
        const int full = (processor->getLatencySamples() + 2048) / prepared + 2;
        std::vector<int> sizes (static_cast<std::size_t> (full), prepared);
        for (int n : {1, prepared / 2, prepared + 3, prepared})
            sizes.push_back (std::max (n, 1));
        for (int n : sizes)
        {
            blocks.emplace_back (2, n);
            for (int ch = 0; ch < 2; ++ch)
                blocks.back().copyFrom (ch, 0, signal.left.data(), n);
        }
        blocks.front().clear();
        blocks.front().setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;

        RealTimeProbe probe;
        float loudest = 0.0f;
        for (auto& block : blocks)
        {
            processor->processBlock (block, midi);
            loudest = std::max (loudest, block.getMagnitude (0, block.getNumSamples()));
        }
        EXPECT_EQ (probe.allocations(), 0) << "prepared for " << prepared;
        EXPECT_EQ (probe.locks(), 0) << "prepared for " << prepared;
        EXPECT_EQ (probe.systemCalls(), 0) << "prepared for " << prepared;
        EXPECT_GT (loudest, 0.0f) << "prepared for " << prepared << ": the output stayed silent";
    }
}

// Through a silence long enough for the patch to rest, and back out of the rest when sound returns.
TEST (TWVAudioProcessor, RestingThroughSilenceAndWakingAllocateNothing)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& twv = dynamic_cast<TWVAudioProcessor&> (*processor);
    processor->prepareToPlay (48000.0, 480);
    const Signal signal (480);
    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;
    auto feed = [&] (bool sound)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal.left.data(), 480, sound ? 1.0f : 0.0f);
        processor->processBlock (block, midi);
    };

    RealTimeProbe probe;
    feed (true);
    for (int i = 0; i < 20 * 100; ++i) // 20 s of silence
        feed (false);
    const auto rested = twv.samplesRested();
    feed (true);
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_EQ (probe.locks(), 0);
    EXPECT_EQ (probe.systemCalls(), 0);
    EXPECT_GT (rested, 0);
    EXPECT_GT (block.getMagnitude (0, 480), 0.0f);
}

} // namespace
} // namespace twv_test
