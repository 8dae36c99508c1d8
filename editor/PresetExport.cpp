/*
 * Builds a JSON object of every patch parameter's value from one preset save through the
 * interface, and writes it to a chosen file as formatted JSON.
 */
#include "editor/PresetExport.h"

#include "editor/ProgramFiles.h"

namespace ZK
{

juce::var presetExportObject (RNBO::ParameterEventInterface& side)
{
    const auto held = side.savePresetState();
    auto preset = juce::DynamicObject::Ptr (new juce::DynamicObject());
    for (RNBO::ParameterIndex i = 0; i < side.getNumParameters(); ++i)
    {
        const char* name = side.getParameterName (i);
        name = name != nullptr ? name : "";
        // A saved float "value" under the parameter's name wins; otherwise, and when there is no
        // save at all, the interface's current value is used.
        const bool saved =
            held != nullptr && held->isSubState (name) && held->getSubState (name).isFloat ("value");
        auto entry = juce::DynamicObject::Ptr (new juce::DynamicObject());
        entry->setProperty ("value", saved ? held->getSubState (name).getFloat ("value")
                                           : static_cast<double> (side.getParameterValue (i)));
        preset->setProperty (juce::String::fromUTF8 (name), entry.get());
    }
    return preset.get();
}

bool writePresetExportFile (RNBO::ParameterEventInterface& side, const juce::File& file)
{
    // A default file fails at once, and nullptr keeps the JSON's own line feeds.
    return file != juce::File() &&
           replaceFileWithText (file, juce::JSON::toString (presetExportObject (side), false, 15), nullptr);
}

} // namespace ZK
