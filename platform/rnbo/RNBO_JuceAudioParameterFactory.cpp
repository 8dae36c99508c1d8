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

// Units written for the page as HTML entities, and the characters hosts show for them.
struct UnitEntity
{
    const char* entity;
    const char* text; // UTF-8
};
constexpr UnitEntity unitEntities[] = {
    {"&deg;", "\xc2\xb0"},
};

juce::String hostLabelOf (const std::string& unit)
{
    auto label = juce::String::fromUTF8 (unit.c_str());
    for (const auto& e : unitEntities)
        label = label.replace (e.entity, juce::String::fromUTF8 (e.text));
    return label;
}

// Decimals that fit a continuous range: whole numbers across thousands (2550 Hz), one decimal across
// tens or hundreds (50.0 %, -3.5 dB, 90.0), more for narrow ranges.
int decimalsFor (const juce::NormalisableRange<float>& range)
{
    const float span = range.end - range.start;
    if (span >= 1000.0f)
        return 0;
    if (span >= 10.0f)
        return 1;
    return span >= 1.0f ? 2 : 3;
}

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
            .withLabel (hostLabelOf (info.unit))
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
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (hostLabelOf (info.unit));
    const juce::ParameterID id (core.getParameterId (index), versionHint);
    const auto name = hostNameOf (core, index, info);
    const auto initial = static_cast<float> (info.initialValue);
    const auto range = rangeOf (info);
    if (info.steps > 0) // one step is a switch
        return new SteppedParameter (id, name, range, initial, attributes);
    // Typed text reads its leading number, so "50", "50%" and "50 %" all convert back.
    const int decimals = decimalsFor (range);
    attributes = attributes
                     .withStringFromValueFunction (
                         [decimals] (float value, int)
                         {
                             // No "-0.0": a value that rounds to zero shows as zero.
                             const double scale = std::pow (10.0, decimals);
                             const double shown = std::round (value * scale) / scale;
                             return juce::String (shown == 0.0 ? 0.0 : shown, decimals);
                         })
                     .withValueFromStringFunction ([] (const juce::String& text)
                                                   { return text.trim().getFloatValue(); });
    return new juce::AudioParameterFloat (id, name, range, initial, attributes);
}

} // namespace RNBO
