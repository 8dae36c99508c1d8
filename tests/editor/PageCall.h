#pragma once

// The page's side of the editor in tests: a native function called by name, as the page calls it.

#include "editor/RNBOAudioEditor.h"

#include <gtest/gtest.h>

namespace twv_test
{

// Calls the editor's native function `name` through the functions it registers for the page and
// returns its completion value ("no completion" when it never completes).
inline juce::var callPageFunction (ZK::RNBOAudioEditor& editor, const char* name,
                                   juce::Array<juce::var> args = {})
{
    const auto options = editor.makeOptions ({});
    for (const auto& [functionName, function] : options.getNativeFunctions())
        if (functionName == name)
        {
            juce::var result ("no completion");
            function (args, [&] (juce::var value) { result = value; });
            return result;
        }
    ADD_FAILURE() << "no native function " << name;
    return {};
}

} // namespace twv_test
