#include "editor/TWVAudioEditor.h"

#include <algorithm>

TWVAudioEditor::TWVAudioEditor (TWVAudioProcessor& p)
    : ZK::RNBOAudioEditor (p, juce::WebBrowserComponent::Options(), TWVAudioProcessor::uiDimensions),
      product (p)
{
}

juce::AudioProcessorEditor* makeProductEditor (TWVAudioProcessor& processor)
{
    return new TWVAudioEditor (processor);
}

std::optional<juce::var> TWVAudioEditor::getResource (const juce::String& name)
{
    return name == "draw.json" ? meterSnapshot (product.drawData) : std::nullopt;
}

std::optional<juce::var> TWVAudioEditor::meterSnapshot (ZK::DrawData& drawData)
{
    ZK::DrawSnapshot taken;
    if (!drawData.takeIfChanged (taken))
        return std::nullopt;

    auto pair = [] (const auto& dry, const auto& wet)
    {
        auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
        object->setProperty ("dry", juce::Array<juce::var>{dry[0], dry[1]});
        object->setProperty ("wet", juce::Array<juce::var>{wet[0], wet[1]});
        return juce::var (object.get());
    };
    auto largest = [] (const std::array<std::vector<float>, 2>& lists)
    {
        std::array<double, 2> result{};
        for (size_t ch = 0; ch < 2; ++ch)
            for (float v : lists[ch])
                result[ch] = std::max (result[ch], static_cast<double> (v));
        return result;
    };
    // The floor only marks a measured block. Whether the editor looked between a block's dry and wet
    // measurement must not change the picture (the gate would send it again, the page draw it again): a
    // peak at the floor is silence.
    auto shown = [] (float peak) { return peak > ZK::DrawData::peakFloor ? static_cast<double> (peak) : 0.0; };
    const std::array<double, 2> peakDry{shown (taken.peakDry[0]), shown (taken.peakDry[1])};
    const std::array<double, 2> peakWet{shown (taken.peakWet[0]), shown (taken.peakWet[1])};

    auto snapshot = juce::DynamicObject::Ptr (new juce::DynamicObject());
    snapshot->setProperty ("peak", pair (peakDry, peakWet));
    snapshot->setProperty ("rms", pair (largest (taken.rmsDry), largest (taken.rmsWet)));
    return juce::var (snapshot.get());
}
