#pragma once

#include "plugin/RNBOAudioProcessor.h"

#include <ostream>
#include <vector>

namespace ZK
{

// A parameter's normalised value in the patch's units, converted as the patch converts a host's change, in
// double precision: a host's change shows as the value the patch gets. The page is given the value the host
// is shown (RNBO::JuceAudioProcessor::getShownValue), so converted: the latest act on it, the host's or the
// patch's, whether or not blocks run (the patch's own value waits for a block). Its one source, for its
// first state and every change it is sent later. Message thread.
double patchValue (RNBOAudioProcessor& processor, RNBO::ParameterIndex index, float normalised);

// A parameter's value handed to the page, as the host was shown it (normalised).
struct HandedValue
{
    RNBO::ParameterIndex index;
    float normalised;
};

// The object that answers the page's "getPluginState": {"isBypassed", "track", "settings", "uiState",
// "state", "params", "programs"}. One "params" entry per requested name the processor knows, in the
// order asked: {"name", "index", "value", "unit", "min", "max", "default", "exponent"}, the value as the
// host shows it (patchValue of getShownValue). A name it does not know writes one line to `unknownNames` and adds
// nothing. Each value put in the answer is added to `handed` when given. Message thread.
juce::var pluginStateObject (RNBOAudioProcessor& processor, const juce::Array<juce::var>& names,
                             bool isBypassed, const juce::var& programs, std::ostream& unknownNames,
                             std::vector<HandedValue>* handed = nullptr);

} // namespace ZK
