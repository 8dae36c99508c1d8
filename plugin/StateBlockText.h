#pragma once

// Reading the host state block's text and its members, before the processor applies them. Any thread;
// allocates.

#include <juce_core/juce_core.h>

namespace ZK
{

// An integer or a floating-point number (JSON numbers keep JUCE's types).
bool isNumber (const juce::var& v);

// A program record whose members are missing or of their own types; anything else is not one.
bool isProgramRecord (const juce::var& program);

// The block's text: UTF-16 after a byte-order mark, else UTF-8; invalid UTF-8 gives nothing.
juce::String decodeStateText (const void* data, int size);

} // namespace ZK
