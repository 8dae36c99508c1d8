#pragma once

#include <juce_core/juce_core.h>
#include <optional>

// Reads and writes the small container that JUCE's VST3 hosting uses to move a plug-in's
// component state in and out (".vstpreset" layout: header, chunks, chunk list).
namespace testhost
{
// The component state stored in a preset, as the host would save it with a project.
std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& preset);

// A preset for the same class as `templatePreset` whose component state is `state`.
std::optional<juce::MemoryBlock> presetWithComponentState (const juce::MemoryBlock& templatePreset,
                                                           const juce::MemoryBlock& state);

// JUCE's VST3 client appends its own private data after the plug-in's block; this removes it,
// leaving exactly the bytes the plug-in wrote.
juce::MemoryBlock withoutClientPrivateData (const juce::MemoryBlock& componentState);
} // namespace testhost
