#pragma once

#include <juce_core/juce_core.h>

namespace testhost
{
// The measuring commands: "rtf" (real-time factor of a VST3 bundle or an LV2 plug-in on noise) and
// "memory" (resident memory one instance adds, and the time of a prepare at a new rate).
bool isMeasureCommand (const juce::String& command);
// args[0] is the command. Message thread only; prints one JSON object.
int runMeasureCommand (const juce::StringArray& args);
} // namespace testhost
