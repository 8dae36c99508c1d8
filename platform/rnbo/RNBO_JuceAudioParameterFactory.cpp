#include "platform/rnbo/RNBO_JuceAudioParameterFactory.h"

#include <cmath>

namespace RNBO
{

namespace
{
juce::NormalisableRange<float> rangeOf (const ParameterInfo& info)
{
    const auto lo = static_cast<float> (info.min);
    const auto hi = static_cast<float> (std::max (info.max, info.min + 1.0e-6));
    float interval = 0.0f;
    if (info.steps > 1)
        interval = (hi - lo) / static_cast<float> (info.steps - 1);
    else if (info.steps == 1)
        interval = hi - lo; // a switch
    // The patch normalises as ((v - lo) / (hi - lo))^(1 / exponent); JUCE's skew is that power.
    const auto skew = info.exponent > 0 ? static_cast<float> (1.0 / info.exponent) : 1.0f;
    return {lo, hi, interval, skew};
}

// A stepped patch parameter (enumerated, or a switch such as Bypass): the patch's own value range, and
// discrete for the host, so hosts offer its values as choices instead of a continuous control.
class SteppedParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    bool isDiscrete() const override { return true; }
    // JUCE's float parameter reports no steps whatever its interval; the range's count is the truth here.
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
};

juce::String hostNameOf (CoreObject& core, ParameterIndex index, const ParameterInfo& info)
{
    if (!info.displayName.empty())
        return juce::String::fromUTF8 (info.displayName.c_str());
    return juce::String::fromUTF8 (core.getParameterName (index));
}
} // namespace

juce::RangedAudioParameter*
JuceAudioParameterFactory::createParameter (CoreObject& core, ParameterIndex index, const ParameterInfo& info,
                                            int versionHint, const nlohmann::json& meta)
{
    if (!info.visible || info.debug)
        return nullptr;
    if (info.enumValues != nullptr && info.steps > 0)
        return createEnumParameter (core, index, info, versionHint, meta);
    return createFloatParameter (core, index, info, versionHint, meta);
}

juce::RangedAudioParameter* JuceAudioParameterFactory::createEnumParameter (
    CoreObject& core, ParameterIndex index, const ParameterInfo& info, int versionHint, const nlohmann::json&)
{
    juce::StringArray labels;
    for (int i = 0; i < info.steps; ++i)
        labels.add (juce::String::fromUTF8 (info.enumValues[i] != nullptr ? info.enumValues[i] : ""));
    const auto range = rangeOf (info);
    auto attributes =
        juce::AudioParameterFloatAttributes()
            .withLabel (juce::String::fromUTF8 (info.unit.c_str()))
            .withStringFromValueFunction (
                [labels, range] (float value, int)
                {
                    const auto step = range.interval > 0 ? range.interval : 1.0f;
                    const int i = juce::roundToInt ((value - range.start) / step);
                    return juce::isPositiveAndBelow (i, labels.size()) ? labels[i] : juce::String (value);
                })
            .withValueFromStringFunction (
                [labels, range] (const juce::String& text)
                {
                    const int i = labels.indexOf (text);
                    const auto step = range.interval > 0 ? range.interval : 1.0f;
                    return i >= 0 ? range.start + step * static_cast<float> (i) : text.getFloatValue();
                });
    return new SteppedParameter (juce::ParameterID (core.getParameterId (index), versionHint),
                                 hostNameOf (core, index, info), range,
                                 static_cast<float> (info.initialValue), attributes);
}

juce::RangedAudioParameter* JuceAudioParameterFactory::createFloatParameter (
    CoreObject& core, ParameterIndex index, const ParameterInfo& info, int versionHint, const nlohmann::json&)
{
    auto attributes =
        juce::AudioParameterFloatAttributes().withLabel (juce::String::fromUTF8 (info.unit.c_str()));
    const juce::ParameterID id (core.getParameterId (index), versionHint);
    const auto name = hostNameOf (core, index, info);
    const auto initial = static_cast<float> (info.initialValue);
    if (info.steps > 0) // one step is a switch
        return new SteppedParameter (id, name, rangeOf (info), initial, attributes);
    return new juce::AudioParameterFloat (id, name, rangeOf (info), initial, attributes);
}

} // namespace RNBO
