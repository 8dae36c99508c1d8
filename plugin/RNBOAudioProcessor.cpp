#include "plugin/RNBOAudioProcessor.h"

#include "services/DebugLog.h"

namespace ZK
{
juce::AudioProcessor::BusesProperties RNBOAudioProcessor::stereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

RNBOAudioProcessor::RNBOAudioProcessor (RNBO::PatcherFactoryFunctionPtr makePatcher,
                                        const nlohmann::json& description, const nlohmann::json& presets,
                                        const RNBO::BinaryDataImpl& data, const AnalyticsIds& ids,
                                        RNBO::JuceAudioParameterFactory& factory)
    : RNBO::JuceAudioProcessor (makePatcher, description, presets, data, &factory, stereoBuses()),
      backend (*this)
{
    applyFirstPreset (presets);

    auto stat = juce::ReferenceCountedObjectPtr<juce::DynamicObject> (new juce::DynamicObject());
    stat->setProperty ("zk_type", "load");
    backend.sendStat (ids.measurementId, ids.apiSecret, stat);

    // Last: from here on the audio path may run the patch.
    blockAdapter.setCore (&getCoreObject());
}

RNBOAudioProcessor::~RNBOAudioProcessor() = default;

void RNBOAudioProcessor::applyFirstPreset (const nlohmann::json& presets)
{
    if (!presets.is_array() || presets.empty() || !presets[0].is_object() || !presets[0].contains ("preset"))
        return;
    try
    {
        getCoreObject().loadPresetState (RNBO::presetToPatcherState (presets[0]["preset"].dump()));
        defaultPreset = getCoreObject().savePresetState();
    }
    catch (const std::exception& e)
    {
        // A broken embedded preset must not keep the plug-in from loading: it starts from the patch's
        // own defaults instead.
        writeLogLine (std::string ("Default preset not applied: ") + e.what(), LogLevel::Error, {});
        defaultPreset = nullptr;
    }
}

juce::AudioProcessorEditor* RNBOAudioProcessor::createEditor()
{
    editorCount.fetch_add (1);
    writeLogLine ("Registered editor", LogLevel::UI, trackName());
    auto* editor = createWebEditor();
    if (editor == nullptr)
        editorClosed(); // no editor will ever close it
    return editor;
}

void RNBOAudioProcessor::editorClosed() noexcept
{
    int count = editorCount.load();
    while (count > 0 && !editorCount.compare_exchange_weak (count, count - 1))
    {
    }
}

int RNBOAudioProcessor::getCurrentProgram()
{
    return numPrograms() > 1 ? RNBO::JuceAudioProcessor::getCurrentProgram() - 1 : 0;
}

void RNBOAudioProcessor::setCurrentProgram (int index)
{
    if (numPrograms() == 1 && index == 0 && defaultPreset != nullptr)
        getCoreObject().queuePresetState (std::make_shared<const RNBO::PatcherState> (*defaultPreset));
    else
        RNBO::JuceAudioProcessor::setCurrentProgram (index + 1);
}

const juce::String RNBOAudioProcessor::getProgramName (int index)
{
    if (numPrograms() == 1 && index == 0)
        return "Default";
    if (index == -1)
        return "inital";
    if (index >= 0 && index < getNumPresets())
        return RNBO::JuceAudioProcessor::getProgramName (index + 1);
    return {};
}

void RNBOAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    trackData.updateName (properties.name);
}

void RNBOAudioProcessor::setPluginState (const juce::var& newState)
{
    pluginData.state = newState;
    pluginStateChanged (pluginData.state);
}

void RNBOAudioProcessor::setVersionCheckResult (const juce::String& reply)
{
    pluginData.versionCheckReply.set (reply);
}

void RNBOAudioProcessor::prepareToPlay (double sampleRate, int hostBlockSize)
{
    if (isLogEnabled())
    {
        writeLogLine (
            "Prepared for Fs = " + juce::String::formatted ("%f", sampleRate / 1000.0).toStdString() +
                " kHz, N = " + std::to_string (hostBlockSize),
            LogLevel::Audio, trackName());
        debugStatistics.reset();
    }
}

} // namespace ZK
