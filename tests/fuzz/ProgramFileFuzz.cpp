// Fuzz target: a program file's text (".zkp": {host name: value}), read through the bounded JSON parser
// and turned into a full patch state on top of the patch's own default state, then loaded.

#include "FuzzPatch.h"
#include "platform/JsonText.h"
#include "plugin/ProgramState.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const RNBO::PatcherState defaultPreset = *twvfuzz::startedPatch().savePresetState();
    juce::String error;
    const auto values = ZK::parseJsonText (
        juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int)size).toStdString(), error);
    if (!values || values->getDynamicObject() == nullptr)
        return 0; // not a program: nothing is loaded
    RNBO::PatcherState state;
    ZK::programValuesToPatcherState (defaultPreset, *values, state);
    // A program only ever changes values: every part of the default state is still there.
    for (const auto& name : defaultPreset.names())
        if (defaultPreset.isSubState (name.c_str()) && !state.isSubState (name.c_str()))
            std::abort();
    twvfuzz::loadOrKeep (state);
    return 0;
}
