/*
 * Loads one plug-in instance through a JUCE format (a VST3 bundle by path, or an LV2 URI when
 * built with LV2 hosting) and runs parameter settings, state saving and restoring, and latency
 * waits on it. The private constructor hands the format to a format manager, takes the first
 * plug-in type found for the identifier and creates the instance that every other member works on.
 * State goes through the VST3 client extension, reached with a visitor, so saving and restoring
 * throw for any other format. Restoring and latency waits pump the message loop so the plug-in's
 * queued updates land before the caller reads anything.
 */
#include "HostedPlugin.h"
#include "VstPreset.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

namespace testhost
{
namespace
{
struct PresetAccess : juce::ExtensionsVisitor
{
    std::function<void (const VST3Client&)> onVst3;
    void visitVST3Client (const VST3Client& client) override { onVst3 (client); }
};

// `seen` records whether the visitor reached the VST3 case at all, so a plug-in of another format
// throws here instead of leaving the caller's lambda unrun.
void withVst3Client (juce::AudioPluginInstance& plugin,
                     std::function<void (const juce::ExtensionsVisitor::VST3Client&)> f)
{
    bool seen = false;
    PresetAccess access;
    access.onVst3 = [&] (const auto& client)
    {
        seen = true;
        f (client);
    };
    plugin.getExtensions (access);
    if (!seen)
        throw Failure ("the loaded plug-in is not a VST3 plug-in");
}
} // namespace

HostedPlugin::HostedPlugin (const juce::File& bundle, double sampleRate, int blockSize)
    : HostedPlugin (new juce::VST3PluginFormat(), bundle.getFullPathName(), sampleRate, blockSize)
{
}

std::unique_ptr<HostedPlugin> HostedPlugin::fromPathOrUri (const juce::String& pathOrUri, double sampleRate,
                                                           int blockSize)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (pathOrUri);
    if (file.exists() || !pathOrUri.contains ("://"))
        return std::make_unique<HostedPlugin> (file, sampleRate, blockSize);
#if JUCE_PLUGINHOST_LV2
    return std::unique_ptr<HostedPlugin> (
        new HostedPlugin (new juce::LV2PluginFormat(), pathOrUri, sampleRate, blockSize));
#else
    throw Failure ("this test host was built without LV2 hosting: " + pathOrUri.toStdString());
#endif
}

HostedPlugin::HostedPlugin (juce::AudioPluginFormat* format, const juce::String& identifier,
                            double sampleRate, int blockSize)
{
    // The manager owns the format from here on, so it is freed even when a check below throws.
    formats.addFormat (format);
    const auto formatName = format->getName().toStdString();
    // Only a VST3 identifier is a file; an LV2 URI is checked by the search below.
    if (format->getName() == "VST3" && !juce::File (identifier).exists())
        throw Failure ("no such bundle: " + identifier.toStdString());

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
        throw Failure ("no " + formatName + " plug-in found in " + identifier.toStdString());

    // A bundle holding several plug-in types always loads the first one found.
    desc = *found.getFirst();
    juce::String error;
    plugin = formats.createPluginInstance (desc, sampleRate, blockSize, error);
    if (plugin == nullptr)
        throw Failure ("the plug-in could not be created: " + error.toStdString());
}

HostedPlugin::~HostedPlugin()
{
    // The instance leaves its prepared state and is destroyed while the format manager that made
    // it still exists.
    if (plugin != nullptr)
        plugin->releaseResources();
    plugin.reset();
}

HostedPlugin::Setting HostedPlugin::resolveSetting (const juce::String& assignment)
{
    const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    // Without '=', upToFirstOccurrenceOf returns the whole text and the value would be empty,
    // hence the contains check. "Gain = -6 dB" gives name "Gain" and value "-6 dB".
    if (name.isEmpty() || !assignment.contains ("="))
        throw Failure ("a setting must look like NAME=VALUE or NAME=@NORMALISED: " +
                       assignment.toStdString());

    for (auto* p : plugin->getParameters())
    {
        // Names must match exactly, and the first parameter with that name wins.
        if (p->getName (1024) != name)
            continue;
        float normalised =
            value.startsWith ("@") ? value.substring (1).getFloatValue() : p->getValueForText (value);
        // Only a non-finite result throws; a finite one outside [0, 1], such as "@1.5", is clamped
        // to 1.
        if (!std::isfinite (normalised))
            throw Failure ("not a value for " + name.toStdString() + ": " + value.toStdString());
        return {p, juce::jlimit (0.0f, 1.0f, normalised)};
    }
    throw Failure ("unknown parameter: " + name.toStdString());
}

void HostedPlugin::apply (const Setting& setting)
{
    // The begin/end pair makes the change reach the plug-in as one automation gesture.
    setting.parameter->beginChangeGesture();
    setting.parameter->setValueNotifyingHost (setting.normalised);
    setting.parameter->endChangeGesture();
}

juce::MemoryBlock HostedPlugin::saveState()
{
    juce::MemoryBlock state;
    withVst3Client (*plugin,
                    [&] (const auto& client)
                    {
                        const auto component = componentStateOf (client.getPreset());
                        if (!component)
                            throw Failure ("the plug-in's state could not be read");
                        // Client-private data is dropped, so the saved block holds only the
                        // component's own state.
                        state = withoutClientPrivateData (*component);
                    });
    return state;
}

void HostedPlugin::restoreState (const juce::MemoryBlock& state)
{
    withVst3Client (*plugin,
                    [&] (const auto& client)
                    {
                        // The new component state goes into the plug-in's current preset, so the
                        // rest of that preset stays as the plug-in has it.
                        const auto preset = presetWithComponentState (client.getPreset(), state);
                        if (!preset || !client.setPreset (*preset))
                            throw Failure ("the plug-in refused the state");
                    });
    // Lets the plug-in's asynchronous reaction to the new state run before the caller reads
    // parameters or latency.
    pumpMessages (50);
}

void HostedPlugin::pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void HostedPlugin::takeLatencyNotice (int limitMs)
{
    // The latency the plug-in's own processor reports; -1 for a plug-in that is not VST3.
    const auto reported = [this]
    {
        int latency = -1;
        PresetAccess access;
        access.onVst3 = [&] (const auto& client)
        {
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            auto* component = client.getIComponentPtr();
            if (component != nullptr &&
                component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**)&processor) ==
                    Steinberg::kResultOk &&
                processor != nullptr)
            {
                latency = (int)processor->getLatencySamples();
                // queryInterface added a reference, which is given back once the figure is read.
                processor->release();
            }
        };
        plugin->getExtensions (access);
        return latency;
    };
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    for (;;)
    {
        const int wanted = reported();
        // A non-VST3 plug-in (-1) returns at once. Otherwise the loop pumps 5 ms at a time until
        // the figures match or the deadline passes. The message shows whole seconds, so a limit of
        // 1500 ms reads "1 s".
        if (wanted < 0 || plugin->getLatencySamples() == wanted)
            return;
        if (juce::Time::getMillisecondCounterHiRes() > end)
            throw Failure ("the host still reads a latency of " + std::to_string (plugin->getLatencySamples()) +
                           " samples after " + std::to_string (limitMs / 1000) + " s; the plug-in reports " +
                           std::to_string (wanted));
        pumpMessages (5);
    }
}
} // namespace testhost
