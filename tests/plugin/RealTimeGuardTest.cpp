// The host's audio thread under the real-time rules, with the real patch behind the real adapter: while
// it runs, the host automates parameters, changes programs on the message thread and saves and restores
// the state from a thread of its own.

#include "RealTimeProbe.h"

#include "plugin/TWVAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

struct AudioThreadRecord
{
    int allocations = 0;
    int locks = 0;
    int systemCalls = 0;
    int silentBlocks = 0;
};

TEST (RealTimeGuard, AudioThreadNeitherAllocatesNorLocksNorCallsTheSystemWhileTheHostWorks)
{
    // Under a sanitizer nothing is counted, but the threads still run for it to watch.
    const bool counted = RealTimeProbe::available();
    constexpr int blockSize = 256;
    constexpr int minBlocks = 400, maxBlocks = 40000;
    constexpr int minSaves = 20, minRestores = 5;
    constexpr int settlingBlocks = 4; // the patch's latency: the first output is silent by design

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    std::vector<juce::AudioProcessorParameter*> automated;
    for (auto* p : processor->getParameters())
    {
        const auto name = p->getName (64);
        if (name == "Decay" || name == "Azimuth" || name == "Width")
            automated.push_back (p);
        if (name == "Amount")
            p->setValueNotifyingHost (0.0f); // the dry pair passes (programs keep Amount): a dropped block
                                             // shows as silence
    }
    ASSERT_EQ (automated.size(), 3u);
    processor->prepareToPlay (48000.0, blockSize); // its priming second runs the mix ramp

    std::atomic<bool> audioDone{false};
    std::atomic<int> saves{0}, restores{0};
    AudioThreadRecord record;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            std::mt19937 rng (5);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            // At least minBlocks, and on until the other threads did their share (a slow machine).
            for (int b = 0;
                 b < maxBlocks && (b < minBlocks || saves.load() < minSaves || restores.load() < minRestores);
                 ++b)
            {
                // Automation arrives on the audio thread right before the block, as JUCE's VST3 client
                // delivers it (JUCE's own listener list takes a lock there, outside processBlock).
                for (std::size_t k = 0; k < automated.size(); ++k)
                    automated[k]->setValueNotifyingHost (0.5f +
                                                         0.4f * std::sin (0.07f * (float)b + (float)k));
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, noise (rng));
                {
                    RealTimeProbe probe;
                    processor->processBlock (buffer, midi);
                    record.allocations += probe.allocations();
                    record.locks += probe.locks();
                    record.systemCalls += probe.systemCalls();
                }
                if (b >= settlingBlocks && buffer.getMagnitude (0, blockSize) == 0.0f)
                    ++record.silentBlocks;
            }
            audioDone.store (true);
        });

    juce::MemoryBlock firstState, lastState;
    std::thread saver (
        [&]
        {
            while (!audioDone.load())
            {
                juce::MemoryBlock state;
                processor->getStateInformation (state);
                if (saves.fetch_add (1) == 0)
                    firstState = state;
                lastState = state;
                if (saves.load() % 4 == 0)
                {
                    processor->setStateInformation (state.getData(), (int)state.getSize());
                    restores.fetch_add (1);
                }
            }
        });

    // The message thread: program changes, and the message loop in which the patch's notices are polled.
    for (int program = 0; !audioDone.load(); ++program)
    {
        processor->setCurrentProgram (program % 8);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
    }
    audio.join();
    saver.join();

    if (counted)
    {
        EXPECT_EQ (record.allocations, 0);
        EXPECT_EQ (record.locks, 0);
        EXPECT_EQ (record.systemCalls, 0);
    }
    EXPECT_EQ (record.silentBlocks, 0);
    // The work really overlapped the blocks: states were saved and restored, and what was saved moved.
    EXPECT_GE (saves.load(), minSaves);
    EXPECT_GE (restores.load(), minRestores);
    EXPECT_NE (firstState, lastState);
    processor->releaseResources();
}

} // namespace
