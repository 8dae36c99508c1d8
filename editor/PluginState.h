#pragma once

#include "plugin/RNBOAudioProcessor.h"

#include <ostream>

namespace ZK
{

// The object that answers the page's "getPluginState": {"isBypassed", "track", "settings", "uiState",
// "state", "params", "programs"}. One "params" entry per requested name the processor knows, in the
// order asked: {"name", "index", "value", "unit", "min", "max", "default", "exponent"}. A name it does
// not know writes one line to `unknownNames` and adds nothing. Message thread.
juce::var pluginStateObject (RNBOAudioProcessor& processor, const juce::Array<juce::var>& names,
                             bool isBypassed, const juce::var& programs, std::ostream& unknownNames);

} // namespace ZK
