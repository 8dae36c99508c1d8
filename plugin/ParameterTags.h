#pragma once

// The tag of a patch parameter's name ("Size_Std" -> "std"), which decides whether a host sees it.
// Any thread; allocates.

#include <juce_core/juce_core.h>

#include <optional>

namespace ZK
{

// The lower-cased text after the last "_" of a name, when that "_" is not the first character.
std::optional<juce::String> parameterTag (const juce::String& name);

// False exactly for the tags of parameters the host never sees: "debug", "free", "lite", "pro".
bool isKeptParameterTag (const juce::String& tag);

} // namespace ZK
