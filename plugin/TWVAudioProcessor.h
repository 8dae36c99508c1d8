#pragma once

#include "plugin/IdleGate.h"
#include "plugin/MeterData.h"
#include "plugin/RNBOAudioProcessor.h"

#include <juce_events/juce_events.h>

// The plug-in's processor: the reverb patch behind a stereo bus pair, run at a fixed power-of-two block
// size whatever blocks the host sends, with the latency that costs reported to the host and the levels
// metered while an editor is open.
//
// Threads: made and destroyed by JUCE's plug-in client on the host's message thread; prepareToPlay on
// the host's calling thread; processBlock on the audio thread (never both at once); the audio path
// never allocates, locks or waits once prepared.
class TWVAudioProcessor : public ZK::RNBOAudioProcessor
{
public:
    // The usage statistics' ids, from the service settings (build-time defaults, environment override).
    struct AnalyticsIds : ZK::RNBOAudioProcessor::AnalyticsIds
    {
        static AnalyticsIds fromSettings();
    };

    static constexpr ZK::UIDimensions uiDimensions{4.1334767f, 800, 1200, 1920, 32};

    TWVAudioProcessor (const nlohmann::json& description, const nlohmann::json& presets,
                       const RNBO::BinaryDataImpl& data, RNBO::PatcherFactoryFunctionPtr makePatcher);
    ~TWVAudioProcessor() override;

    // Mono or stereo main input, stereo main output; nothing else.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // May allocate (first call, or a new rate or block size); primes the patch with a second of silence.
    void prepareToPlay (double sampleRate, int hostBlockSize) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Bypassed, the host's audio passes unchanged.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return TWV_PRODUCT_NAME; }

    // The patch may set the latency itself with a "setlatency" number message.
    void messageEventArrived (const RNBO::MessageEvent& event) override;

    // The product's web editor (from makeProductEditor), with the meters' windows cleared for it.
    juce::AudioProcessorEditor* createWebEditor() override;

    // The reverb's tail for the current Decay, Size, Style, High cut, Mod and Predelay, in whole seconds, so
    // that a host asking right after a change already gets the new figure. Any thread: reads atomics only.
    double getTailLengthSeconds() const override;
    // Tells the host when the tail changed since the last report. Message thread; the constructor and a
    // timer call it.
    void reportTail();

    // Samples since the last prepare answered with zeros while the patch rested through silence.
    std::int64_t samplesRested() const noexcept { return idleGate.samplesRested(); }

    ZK::DrawData drawData;

private:
    TWVAudioProcessor (const nlohmann::json& description, const nlohmann::json& presets,
                       const RNBO::BinaryDataImpl& data, RNBO::PatcherFactoryFunctionPtr makePatcher,
                       ZK::RNBOParameterFactory&& factory);
    void processSlice (juce::AudioBuffer<float>& buffer, int start, int length, bool metering) noexcept;

    class TailTimer : private juce::Timer
    {
    public:
        explicit TailTimer (TWVAudioProcessor& owner);
        ~TailTimer() override;

    private:
        void timerCallback() override;
        TWVAudioProcessor& owner;
    };

    juce::AudioBuffer<float> work; // 4 channels by the prepared host block size
    ZK::IdleGate idleGate;         // rests the patch through long silences
    TailTimer tailTimer{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWVAudioProcessor)
};

// The editor folder makes the product's editor (editor/TWVAudioEditor.cpp); the processor knows it only
// through this, so the editor depends on the processor and not the other way round. Message thread.
juce::AudioProcessorEditor* makeProductEditor (TWVAudioProcessor& processor);
