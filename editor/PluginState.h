#pragma once

#include "plugin/RNBOAudioProcessor.h"

#include <ostream>

namespace ZK
{

// A host parameter's value in its own units: the latest act on it, the host's or the patch's once handed
// to the host, whether or not blocks run (the patch's own value waits for a block). The page's one source:
// its first state and every change it is sent later. Message thread.
double hostValue (const juce::RangedAudioParameter& parameter);

// The object that answers the page's "getPluginState": {"isBypassed", "track", "settings", "uiState",
// "state", "params", "programs"}. One "params" entry per requested name the processor knows, in the
// order asked: {"name", "index", "value", "unit", "min", "max", "default", "exponent"}, the value as the
// host parameter holds it (hostValue). A name it does not know writes one line to `unknownNames` and adds
// nothing. Message thread.
juce::var pluginStateObject (RNBOAudioProcessor& processor, const juce::Array<juce::var>& names,
                             bool isBypassed, const juce::var& programs, std::ostream& unknownNames);

} // namespace ZK
