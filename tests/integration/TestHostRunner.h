#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// Runs the test host on the built bundle and collects what it printed.
struct HostRun
{
    int exitCode = -1;
    juce::String output;
    // The JSON the host printed. Debug builds of JUCE interleave their own diagnostic lines (on stderr,
    // which the runner reads too), so the document is taken from its first to its last line.
    juce::var json() const;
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
