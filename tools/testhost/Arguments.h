// Checked readers of the test host's command-line values, shared by every command, so that one kind of
// value is accepted and refused alike everywhere. Each throws a Failure naming the option and the text.
#pragma once

#include "HostedPlugin.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace testhost
{

// A whole number above 0, digits only.
inline int positiveInt (const juce::String& text, const char* what)
{
    if (!text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 9 || text.getIntValue() <= 0)
        throw Failure (std::string ("not a positive whole number for ") + what + ": " + text.toStdString());
    return text.getIntValue();
}

// A whole number from 0 to max, digits only.
inline std::uint32_t wholeNumber (const juce::String& text, const char* what, std::uint32_t max)
{
    if (text.isEmpty() || !text.containsOnly ("0123456789") || text.length() > 10 ||
        static_cast<std::uint64_t> (text.getLargeIntValue()) > max)
        throw Failure (std::string ("not a whole number from 0 to ") + std::to_string (max) + " for " + what +
                       ": " + text.toStdString());
    return static_cast<std::uint32_t> (text.getLargeIntValue());
}

// A sample rate a host could run at.
inline double sampleRate (const juce::String& text)
{
    const double rate = text.getDoubleValue();
    if (!(rate >= 8000.0 && rate <= 768000.0))
        throw Failure ("sample rate out of range: " + text.toStdString());
    return rate;
}

} // namespace testhost
