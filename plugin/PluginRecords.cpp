/*
 * Implements the records the editor sends to the page as single objects, the track name's change
 * flag, and reading a program record back.
 */
#include "plugin/PluginRecords.h"

namespace ZK
{

void TrackData::updateName (const juce::String& newName)
{
    // An equal name clears the flag, so a host repeating the same name leaves nothing for the
    // editor's timer to send.
    if (name.get() != newName)
    {
        name.set (newName);
        changed.store (true);
    }
    else
    {
        changed.store (false);
    }
}

juce::var TrackData::toVar() const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("name", name.get());
    object->setProperty ("numOutputChannels", numOutputChannels);
    object->setProperty ("numInputChannels", numInputChannels);
    // The var takes its own reference to the object, so the object outlives the local Ptr.
    return object.get();
}

juce::var PluginData::toVar() const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("state", state);
    object->setProperty ("uiState", uiState);
    return object.get();
}

juce::var PluginData::programToVar() const
{
    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("type", programType);
    object->setProperty ("index", programIndex);
    object->setProperty ("name", programName);
    object->setProperty ("values", programValues);
    return object.get();
}

void PluginData::programFromVar (const juce::var& program)
{
    // Missing members read as the defaults given, so even a partial record sets all four fields.
    programType = static_cast<int> (program.getProperty ("type", 0));
    programIndex = static_cast<int> (program.getProperty ("index", 0));
    programName = program.getProperty ("name", juce::String()).toString();
    programValues = program.getProperty ("values", juce::var());
}

} // namespace ZK
