#pragma once

#include "platform/UntrustedJson.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace ZK
{

// JSON text from outside as a juce::var, through parseUntrustedJson: nullopt with the reason in error
// when the text is refused. Numbers keep JUCE's types (int, int64, double), null becomes void, and a
// NUL inside a string (which juce::String cannot hold) becomes U+FFFD. Any thread; allocates.
std::optional<juce::var> parseJsonText (std::string_view text, juce::String& error, JsonLimits limits = {});

// JUCE's JSON writer, except that every character comes out as valid JSON (JUCE writes BEL as "\a").
// Any thread; allocates.
std::string writeJsonText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces = 15);

// Rewrites the "\a" escape that JUCE's writer used to put into JSON text as "\u0007", leaving every
// other character and escape as it is: text written before stays readable.
std::string replaceBellEscapes (std::string_view jsonText);

} // namespace ZK
