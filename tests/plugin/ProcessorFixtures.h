#pragma once

// Small fixtures for tests of the processor: a counting pass-through patch, a host signal and a block
// renderer, and an editor stand-in that the processor counts like its web editor.

#include "StandInPatch.h"
#include "plugin/TWVAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace twv_test
{

// Pass-through patch that counts what the core hands it, to see priming and block sizes from outside.
struct PatchLog
{
    int processCalls = 0;
    RNBO::Index lastBlock = 0;
    double loudestInput = 0.0;
};
inline PatchLog patchLog;

class CountingPatcher final : public ZK::StandIn::ParameterlessPatcher
{
public:
    void process (RNBO::ConstSignalArray in, RNBO::Index numIn, RNBO::SignalArray out, RNBO::Index numOut,
                  RNBO::Index n) override
    {
        ++patchLog.processCalls;
        patchLog.lastBlock = n;
        for (RNBO::Index ch = 0; ch < numOut; ++ch)
            for (RNBO::Index i = 0; i < n; ++i)
            {
                const double x = ch < numIn && ch < 2 ? in[ch][i] : 0.0;
                patchLog.loudestInput = std::max (patchLog.loudestInput, std::abs (x));
                out[ch][i] = x;
            }
    }
};

inline RNBO::PatcherInterface* makeCountingPatcher()
{
    return new CountingPatcher();
}

inline std::unique_ptr<TWVAudioProcessor>
makeProcessor (const nlohmann::json& presets = ZK::StandIn::presets(),
               RNBO::PatcherFactoryFunctionPtr make = &makeCountingPatcher)
{
    patchLog = {};
    return std::make_unique<TWVAudioProcessor> (ZK::StandIn::description(), presets, RNBO::BinaryDataImpl(),
                                                make);
}

// Counts the latency changes the host is told about.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};

// Host input of several blocks, kept whole so the output can be compared with it.
struct Signal
{
    std::vector<float> left, right;
    explicit Signal (int length, unsigned seed = 3u)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        for (int i = 0; i < length; ++i)
        {
            left.push_back (sample (rng));
            right.push_back (sample (rng));
        }
    }
};

// Feeds `signal` through the processor in host blocks of the given sizes; returns both output channels.
// `beforeBlock`, when given, acts as a host would between blocks (with the position of the next one).
inline std::array<std::vector<float>, 2> render (TWVAudioProcessor& processor, const Signal& signal,
                                                 const std::vector<int>& sizes,
                                                 const std::function<void (size_t)>& beforeBlock = {})
{
    std::array<std::vector<float>, 2> out;
    juce::MidiBuffer midi;
    size_t pos = 0;
    for (int n : sizes)
    {
        if (beforeBlock)
            beforeBlock (pos);
        juce::AudioBuffer<float> block (2, n);
        block.copyFrom (0, 0, signal.left.data() + pos, n);
        block.copyFrom (1, 0, signal.right.data() + pos, n);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[(size_t)ch].insert (out[(size_t)ch].end(), block.getReadPointer (ch),
                                    block.getReadPointer (ch) + n);
        pos += (size_t)n;
    }
    return out;
}

inline void expectDelayed (const std::vector<float>& out, const std::vector<float>& in, int delay)
{
    for (size_t t = 0; t < out.size(); ++t)
        ASSERT_EQ (out[t], (int)t < delay ? 0.0f : in[t - (size_t)delay]) << "sample " << t;
}

// Stands in for the web editor: the processor counts it like the real one.
class CountedEditor : public juce::AudioProcessorEditor
{
public:
    explicit CountedEditor (ZK::RNBOAudioProcessor& p) : juce::AudioProcessorEditor (p), owner (p) {}
    ~CountedEditor() override { owner.editorClosed(); }

private:
    ZK::RNBOAudioProcessor& owner;
};

class EditorProcessor : public TWVAudioProcessor
{
public:
    EditorProcessor()
        : TWVAudioProcessor (ZK::StandIn::description(), ZK::StandIn::presets(), RNBO::BinaryDataImpl(),
                             &ZK::StandIn::makePatcher)
    {
    }
    juce::AudioProcessorEditor* createWebEditor() override
    {
        drawData.clearWindows(); // as the product's editor starts
        return new CountedEditor (*this);
    }
};

} // namespace twv_test
