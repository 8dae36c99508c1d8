#include "editor/PresetExport.h"

#include "editor/ProgramFiles.h"

namespace ZK
{

juce::var presetExportObject (RNBO::CoreObject& core)
{
    auto preset = juce::DynamicObject::Ptr (new juce::DynamicObject());
    for (RNBO::ParameterIndex i = 0; i < core.getNumParameters(); ++i)
    {
        auto entry = juce::DynamicObject::Ptr (new juce::DynamicObject());
        entry->setProperty ("value", static_cast<double> (core.getParameterValue (i)));
        const char* name = core.getParameterName (i);
        preset->setProperty (juce::String::fromUTF8 (name != nullptr ? name : ""), entry.get());
    }
    return preset.get();
}

bool writePresetExportFile (RNBO::CoreObject& core, const juce::File& file)
{
    return file != juce::File() &&
           replaceFileWithText (file, juce::JSON::toString (presetExportObject (core), false, 15), nullptr);
}

} // namespace ZK
