#include "plugin/TWVAudioProcessor.h"

TWVAudioProcessor::TWVAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

bool TWVAudioProcessor::isLayoutSupported (const BusesLayout& layouts)
{
    const auto in = layouts.getMainInputChannels();
    const auto out = layouts.getMainOutputChannels();
    return (in == 1 || in == 2) && out == 2;
}

bool TWVAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return isLayoutSupported (layouts);
}

void TWVAudioProcessor::prepareToPlay (double, int) {}

void TWVAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Until the patch runs here, audio passes through unchanged; a mono input is doubled.
    const auto inputs = getTotalNumInputChannels();
    for (int ch = inputs; ch < buffer.getNumChannels(); ++ch)
        if (inputs > 0)
            buffer.copyFrom (ch, 0, buffer, inputs - 1, 0, buffer.getNumSamples());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TWVAudioProcessor();
}
