#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Runs the test host on the built bundle and collects what it printed.
struct HostRun
{
    int exitCode = -1;
    juce::String output;
    juce::var json() const { return juce::JSON::parse (output); }
};

HostRun runTestHost (const juce::StringArray& arguments, int timeoutMs = 120000);
juce::String bundlePath();

// A scratch folder removed when the test ends.
struct ScratchFolder
{
    ScratchFolder();
    ~ScratchFolder();
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::File folder;
};

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);
juce::AudioBuffer<float> readWav (const juce::File& file);
