#pragma once

#include <juce_core/juce_core.h>

namespace ZK
{

// The per-user data folder: <user application data>/Verrin/<bundle id>. Nothing here creates
// folders. When the user's application-data folder cannot be found every path is an empty
// juce::File, so nothing is ever written relative to the working directory.
// Safe on any thread; the folder is found once and then only read.
juce::File supportFolder();

// <data folder>/log.html; the debug log, on only when this is a regular file at load.
juce::File logFilePath();

// <data folder>/programs
juce::File programsFolder();

// <data folder>/programs/<name>.zkp; "/" in the name selects a sub-folder ("User/Warm").
// A name that would lead outside the programs folder (absolute, "..") gives an empty juce::File.
juce::File programFilePath (const juce::String& name);

// The data folder under a given application-data folder; empty when that one is empty or relative.
juce::File dataFolderUnder (const juce::File& applicationData);

} // namespace ZK
