#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace testhost
{
// Raised for anything the user asked that cannot be done; main prints it as one line.
struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One plug-in instance loaded from a bundle through JUCE's VST3 hosting, or from an installed LV2
// plug-in by its URI through JUCE's LV2 hosting. Message thread only.
class HostedPlugin
{
public:
    HostedPlugin (const juce::File& bundle, double sampleRate, int blockSize);
    // A VST3 bundle's path, or an LV2 plug-in's URI (a string with a scheme that names no file).
    static std::unique_ptr<HostedPlugin> fromPathOrUri (const juce::String& pathOrUri, double sampleRate,
                                                        int blockSize);
    ~HostedPlugin();

    juce::AudioPluginInstance& instance() { return *plugin; }
    const juce::PluginDescription& description() const { return desc; }

    // A parameter by its host name with a normalised value: "NAME=TEXT" through the plug-in's own text
    // conversion, "NAME=@X" as a normalised value.
    struct Setting
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float normalised = 0.0f;
    };
    Setting resolveSetting (const juce::String& assignment);
    // Sets a parameter as a host's automation does (one gesture).
    static void apply (const Setting& setting);
    void applySetting (const juce::String& assignment) { apply (resolveSetting (assignment)); }

    juce::MemoryBlock saveState();
    void restoreState (const juce::MemoryBlock& state);

    // Lets the plug-in's asynchronous updates run, as a host's message loop would.
    static void pumpMessages (int milliseconds);

    // Runs the message loop until the host side reads the latency the plug-in reports itself: a VST3
    // plug-in tells its host of a new latency from its own message queue, so the host's figure lags.
    // Fails, naming both figures, if that takes longer than `limitMs`.
    void takeLatencyNotice (int limitMs = 60000);

private:
    HostedPlugin (juce::AudioPluginFormat* format, const juce::String& identifier, double sampleRate,
                  int blockSize);

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription desc;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace testhost
