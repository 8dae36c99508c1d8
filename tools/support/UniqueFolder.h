#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

// A new, empty folder under the temporary directory whose name starts with `prefix`, or an empty File
// when none can be made. Made in one step (mkdtemp): tests run as parallel processes, and a name first
// checked free and then created can be taken by another process in between, which then deletes the
// folder under the first one's feet.
inline juce::File makeUniqueTempFolder (const juce::String& prefix)
{
    const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile (prefix + "-XXXXXX")
                             .getFullPathName()
                             .toStdString();
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');
    if (mkdtemp (name.data()) == nullptr)
        return {};
    return juce::File (juce::String (name.data()));
}
