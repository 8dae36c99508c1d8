#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's processor. Created by JUCE's plug-in client through createPluginFilter;
// prepare and process run on the host's threads, never at the same time.
class TWVAudioProcessor : public juce::AudioProcessor
{
public:
    TWVAudioProcessor();

    // Mono or stereo main input, stereo main output; nothing else.
    static bool isLayoutSupported (const BusesLayout& layouts);
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    const juce::String getName() const override { return TWV_PRODUCT_NAME; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TWVAudioProcessor)
};
