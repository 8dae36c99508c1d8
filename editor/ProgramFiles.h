#pragma once

#include "plugin/RNBOAudioProcessor.h"

#include <optional>

namespace ZK
{

// The user's program files ("<name>.zkp" in a programs folder and its subfolders) and the program list
// the page shows, on top of the processor's factory programs and its current-program record.
//
// Names come from the page, so every name that reaches a path is checked first: only relative names of
// "/"-separated segments, none empty, "." or "..", without backslashes or control characters, and the
// file must lie inside the programs folder. A refused name is a failed operation.
//
// Threads: message thread only (file I/O, patch state loads).
class ProgramFiles
{
public:
    ProgramFiles (RNBOAudioProcessor& processor, juce::File programsFolder);

    // {"categories": [{"items", "name": "factory"}, {"items", "name": "user"}], "current"}
    juce::var list() const;

    // Each returns its completion for the page: the values or the program list, or boolean false.
    juce::var load (int type, int index, const juce::String& id);
    juce::var remove (const juce::String& id);
    juce::var exportProgram (const juce::String& nameOrId);
    juce::var duplicate (const juce::String& sourceId, const juce::String& newNameOrId);
    juce::var importPrograms (const juce::var& items);
    // Shows an existing user program's file in the file manager.
    void reveal (const juce::String& id);

    // The file of a name relative to the programs folder, plus ".zkp"; nothing for a refused name.
    std::optional<juce::File> fileForName (const juce::String& relativeName) const;
    // Bare name or full id: a leading "User/" is dropped.
    static juce::String programIdToName (const juce::String& id);
    static bool isSafeRelativeName (const juce::String& name);

private:
    std::optional<juce::File> userProgramFile (const juce::String& id) const;
    bool writeProgramFile (const juce::File& file);

    RNBOAudioProcessor& processor;
    juce::File folder;
};

// Replaces `file` with `text` only once the whole text is written: a temporary sibling is written first
// and then moved over the target; missing parent folders are made. Line feeds become `lineEndings`
// (nullptr keeps them). A failure leaves the target as it was and returns false.
bool replaceFileWithText (const juce::File& file, const juce::String& text, const char* lineEndings = "\r\n");

} // namespace ZK
