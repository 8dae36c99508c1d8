/*
 * Builds the state object the page is sent: for each requested parameter name, an entry with its
 * host index, its shown value in the patch's units, and its unit, range, default and exponent from
 * the patch. Names not found are written to `unknownNames` and leave no entry. The entries come
 * with the bypass flag, the track, an empty settings object, clones of the UI and plug-in state,
 * and the programs. When `handed` is given, each entry also appends its patch index and the
 * normalised value it holds, in entry order.
 */
#include "editor/PluginState.h"

namespace ZK
{
namespace
{
// Nothing when the name is not a patch parameter or the parameter has no host position; only an
// entry made appends to `handed`.
std::optional<juce::var> parameterEntry (RNBOAudioProcessor& processor, const juce::String& name,
                                         std::vector<HandedValue>* handed)
{
    const auto& factory = processor.getParameterFactory();
    const auto patchIndex = factory.nameToIndex.find (name.toStdString());
    if (patchIndex == factory.nameToIndex.end())
        return std::nullopt;
    // The entry's "index" is this host position, while `handed` keeps the patch index found first.
    const auto hostIndex = factory.indexToPosition.find (patchIndex->second);
    if (hostIndex == factory.indexToPosition.end())
        return std::nullopt;

    auto& core = processor.getCoreObject();
    RNBO::ParameterInfo info;
    core.getParameterInfo (patchIndex->second, &info);
    auto entry = juce::DynamicObject::Ptr (new juce::DynamicObject());
    entry->setProperty ("name", name);
    entry->setProperty ("index", hostIndex->second);
    // Read once: the value recorded as handed is the one the entry holds.
    const auto shown = processor.getShownValue (patchIndex->second);
    entry->setProperty ("value", patchValue (processor, patchIndex->second, shown));
    if (handed != nullptr)
        handed->push_back ({patchIndex->second, shown});
    entry->setProperty ("unit", juce::String::fromUTF8 (info.unit.c_str()));
    entry->setProperty ("min", static_cast<double> (info.min));
    entry->setProperty ("max", static_cast<double> (info.max));
    entry->setProperty ("default", static_cast<double> (info.initialValue));
    entry->setProperty ("exponent", static_cast<double> (info.exponent));
    return juce::var (entry.get());
}
} // namespace

// Turns a normalised value into the parameter's own units through the patch's own conversion.
double patchValue (RNBOAudioProcessor& processor, RNBO::ParameterIndex index, float normalised)
{
    return processor.getCoreObject().convertFromNormalizedParameterValue (index, normalised);
}

juce::var pluginStateObject (RNBOAudioProcessor& processor, const juce::Array<juce::var>& names,
                             bool isBypassed, const juce::var& programs, std::ostream& unknownNames,
                             std::vector<HandedValue>* handed)
{
    juce::Array<juce::var> params;
    for (const auto& requested : names)
    {
        const auto name = requested.toString();
        // Unknown names are skipped, so `params` can be shorter than `names` and positions need
        // not match.
        if (auto entry = parameterEntry (processor, name, handed))
            params.add (*entry);
        else
            unknownNames << "[PARAM] Unknown param: " << name << std::endl;
    }

    auto state = juce::DynamicObject::Ptr (new juce::DynamicObject());
    state->setProperty ("isBypassed", isBypassed);
    state->setProperty ("track", processor.trackData.toVar());
    state->setProperty ("settings", juce::var (new juce::DynamicObject()));
    state->setProperty ("uiState", processor.pluginData.uiState.clone());
    state->setProperty ("state", processor.pluginData.state.clone());
    state->setProperty ("params", params);
    state->setProperty ("programs", programs);
    return state.get();
}

} // namespace ZK
