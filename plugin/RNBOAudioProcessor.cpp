/*
 * Implements the plug-in's processor on top of the runtime's JUCE adapter. Construction applies
 * the first embedded preset as the default and reports a load statistic. Only after that does it
 * hand the core to the block adapter. Programs are shifted by one against the base, so editor
 * index 0 is base program 1, and a lone default preset is handled here. The host state block is
 * JSON taken from the host-side parameter interface and read back member by member, with the patch
 * preset last. Program values map host names to floats and load on top of the default preset.
 */
#include "plugin/RNBOAudioProcessor.h"

#include "platform/JsonText.h"
#include "plugin/ProgramState.h"
#include "plugin/StateBlockText.h"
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
                                        RNBOParameterFactory& factory)
    : RNBO::JuceAudioProcessor (makePatcher, description, presets, data, &factory, stereoBuses()),
      // After the base made the host parameters, so the copy holds what the factory recorded.
      parameterFactory (factory), backend (*this)
{
    // Needs the core object the base constructor made. It sets defaultPreset and the starting
    // program values.
    applyFirstPreset (presets);

    // One "load" event is sent with the product's ids for each processor constructed.
    auto stat = juce::ReferenceCountedObjectPtr<juce::DynamicObject> (new juce::DynamicObject());
    stat->setProperty ("zk_type", "load");
    backend.sendStat (ids.measurementId, ids.apiSecret, stat);

    // Last: from here on the audio path may run the patch.
    blockAdapter.setCore (&getCoreObject());
}

RNBOAudioProcessor::~RNBOAudioProcessor() = default;

void RNBOAudioProcessor::applyFirstPreset (const nlohmann::json& presets)
{
    // Only a non-empty array whose first element is an object holding "preset" is used. Anything
    // else leaves defaultPreset null, and the single-program paths below then fall through to the
    // base.
    if (!presets.is_array() || presets.empty() || !presets[0].is_object() || !presets[0].contains ("preset"))
        return;
    try
    {
        getCoreObject().loadPresetState (RNBO::presetToPatcherState (presets[0]["preset"].dump()));
        // Read back from the core after the load, so it is the state the patch reports, which
        // loadProgramState later builds on.
        defaultPreset = getCoreObject().savePresetState();
        // false leaves out the preserved parameters, as a program stores its values.
        pluginData.programValues = getProgramValues (false);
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
    // Counted before the editor is made; a null editor undoes the count at once.
    editorCount.fetch_add (1);
    writeLogLine ("Registered editor", LogLevel::UI, trackName());
    auto* editor = createWebEditor();
    if (editor == nullptr)
        editorClosed(); // no editor will ever close it
    return editor;
}

void RNBOAudioProcessor::editorClosed() noexcept
{
    // Decrements only above zero, so an extra close cannot drive the count negative. A failed
    // exchange reloads count and retries.
    int count = editorCount.load();
    while (count > 0 && !editorCount.compare_exchange_weak (count, count - 1))
    {
    }
}

int RNBOAudioProcessor::getCurrentProgram()
{
    // Base program 0 is the initial state, so base 3 reports editor index 2. With at most one
    // preset the answer is 0.
    return numPrograms() > 1 ? RNBO::JuceAudioProcessor::getCurrentProgram() - 1 : 0;
}

void RNBOAudioProcessor::setCurrentProgram (int index)
{
    // With no more than one preset and a default preset, index 0 queues a copy of the default.
    // Otherwise the base gets index + 1, so -1 reaches base program 0.
    if (numPrograms() == 1 && index == 0 && defaultPreset != nullptr)
        getCoreObject().queuePresetState (std::make_shared<const RNBO::PatcherState> (*defaultPreset));
    else
        RNBO::JuceAudioProcessor::setCurrentProgram (index + 1);
}

void RNBOAudioProcessor::setCurrentProgramNow (int index)
{
    // Same mapping as setCurrentProgram, but the state is loaded at once instead of queued.
    if (numPrograms() == 1 && index == 0 && defaultPreset != nullptr)
        loadPresetNow (*defaultPreset);
    else
        RNBO::JuceAudioProcessor::setCurrentProgramNow (index + 1);
}

const juce::String RNBOAudioProcessor::getProgramName (int index)
{
    // With at most one preset, the single program is always named "Default", whatever the base
    // holds.
    if (numPrograms() == 1 && index == 0)
        return "Default";
    if (index == -1)
        return "inital";
    // The range check is against the presets, before the shift to the base's numbering; any other
    // index gives an empty name.
    if (index >= 0 && index < getNumPresets())
        return RNBO::JuceAudioProcessor::getProgramName (index + 1);
    return {};
}

juce::AudioProcessorParameter* RNBOAudioProcessor::getBypassParameter() const
{
    // Keys are host names with kept tags cut, so a patch parameter "Bypass_Std" also matches. With
    // no such parameter the host gets nullptr.
    const auto found = parameterFactory.nameToIndex.find ("Bypass");
    return found != parameterFactory.nameToIndex.end() ? getHostParameter (found->second) : nullptr;
}

void RNBOAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // Flags a change only when the name really differs, for the editor's timer.
    trackData.updateName (properties.name);
}

void RNBOAudioProcessor::setPluginState (const juce::var& newState)
{
    pluginData.state = newState;
    // The product's hook is given the stored copy.
    pluginStateChanged (pluginData.state);
}

void RNBOAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Through the host's side: a value the host set just before asking is in, block or no block.
    const auto preset = getParameterInterface().savePresetState();
    const auto rnbo = preset != nullptr ? RNBO::patcherStateToJSONText (*preset) : std::string ("{}");

    auto block = juce::DynamicObject::Ptr (new juce::DynamicObject());
    block->setProperty ("rnbo", juce::String::fromUTF8 (rnbo.c_str()));
    block->setProperty ("ui_w", uiWidth.load());
    block->setProperty ("ui_skin", uiSkin.load());
    block->setProperty ("state_ui", pluginData.uiState);
    block->setProperty ("state_plugin", pluginData.state);
    block->setProperty ("program", getProgramVar());

    const auto text = writeJsonText (juce::var (block.get()), false, 15);
    destData.replaceAll (text.c_str(), text.size() + 1); // with its NUL
}

void RNBOAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Null or empty data changes nothing.
    if (data == nullptr || sizeInBytes <= 0)
        return;
    try
    {
        // Blocks written by JUCE's own writer may hold its "\a" escape.
        juce::String error;
        // Decoding, bell-escape replacement and parsing run in that order. A parse failure logs
        // the parser's error and returns before any value changes.
        const auto block =
            parseJsonText (replaceBellEscapes (decodeStateText (data, sizeInBytes).toStdString()), error);
        if (!block)
        {
            writeLogLine ("State refused: " + error.toStdString(), LogLevel::Error, trackName());
            return;
        }
        restoreState (*block);
    }
    catch (const std::exception& e)
    {
        // Nothing may cross the plug-in boundary; what was applied before stays.
        writeLogLine (std::string ("State not fully restored: ") + e.what(), LogLevel::Error, trackName());
    }
}

void RNBOAudioProcessor::restoreState (const juce::var& block)
{
    auto* object = block.getDynamicObject();
    if (object == nullptr)
        return; // not JSON, or not an object: nothing in it can be read

    // A missing key resets the target to 0, while a present non-number leaves it alone: {"ui_w":
    // "x"} keeps the width, and {} sets it to 0.
    auto readInt = [object] (const char* key, std::atomic<int>& target)
    {
        if (!object->hasProperty (key))
            target.store (0);
        else if (isNumber (object->getProperty (key)))
            target.store (static_cast<int> (object->getProperty (key)));
    };
    readInt ("ui_w", uiWidth);
    readInt ("ui_skin", uiSkin);

    if (object->hasProperty ("state_ui"))
        pluginData.uiState = object->getProperty ("state_ui");
    if (object->hasProperty ("state_plugin"))
    {
        setPluginState (object->getProperty ("state_plugin"));
        // The flag tells the editor's timer to send the page its state, and is raised only when
        // the block carried one.
        pluginData.flags.fetch_or (PluginData::sendStateFlag);
    }
    // Only a value isProgramRecord accepts replaces the program record.
    if (object->hasProperty ("program") && isProgramRecord (object->getProperty ("program")))
        setProgramFromVar (object->getProperty ("program"));

    // Applied last: a missing or non-string "rnbo" leaves the patch as it is, with the members
    // above already applied.
    applyPatchPreset (object->getProperty ("rnbo"));
}

void RNBOAudioProcessor::applyPatchPreset (const juce::var& text)
{
    if (!text.isString())
        return; // the patch keeps its current state
    RNBO::PatcherState preset;
    try
    {
        preset = RNBO::presetToPatcherState (text.toString().toStdString());
    }
    catch (const RNBO::PatcherStateError&)
    {
        // Text the runtime cannot turn into a state is skipped without a log line. Other
        // exceptions from the load reach setStateInformation's handler.
        return;
    }
    getCoreObject().loadPresetState (preset);
    // The host parameters hold the restored values when the host's call returns.
    drainEvents();
}

juce::var RNBOAudioProcessor::getProgramValues (bool includePreserved)
{
    // Through the host's side, as the host's own save: with no audio running no block takes the last
    // changes in, and a program saved then must still hold them.
    const auto preset = getParameterInterface().savePresetState();
    // false rather than an empty object tells callers there was no preset to read.
    if (preset == nullptr)
        return false;
    auto values = juce::DynamicObject::Ptr (new juce::DynamicObject());
    for (const auto& key : preset->names())
    {
        if (!preset->isSubState (key.c_str()))
            continue;
        const auto patchName = juce::String::fromUTF8 (key.c_str());
        const auto tag = parameterTag (patchName);
        // Parameters with hidden tags are skipped. A kept tag is cut from the name, so "Size_Std"
        // is stored as "Size".
        if (tag && !isKeptParameterTag (*tag))
            continue;
        const int cut = patchName.lastIndexOfChar ('_');
        const auto name = cut > 0 ? patchName.substring (0, cut) : patchName;
        // preserveSet is keyed by host name, so this check runs after the cut.
        if (!includePreserved && parameterFactory.preserveSet.count (name) > 0)
            continue;
        const auto& entry = preset->getSubState (key.c_str());
        // Non-float values are left out, so loading the program leaves those parameters at the
        // default preset's values.
        if (entry.isFloat ("value"))
            values->setProperty (name, entry.getFloat ("value"));
    }
    return values.get();
}

bool RNBOAudioProcessor::loadProgramState (const juce::var& values)
{
    // Without a default there is no base state to lay the values on.
    if (defaultPreset == nullptr)
        return false;
    RNBO::PatcherState state;
    programValuesToPatcherState (*defaultPreset, values, state);
    try
    {
        // If loading throws, the method returns false before drainEvents runs.
        getCoreObject().loadPresetState (state);
    }
    catch (const std::exception&)
    {
        return false;
    }
    // The host parameters hold the program's values when the call returns.
    drainEvents();
    return true;
}

void RNBOAudioProcessor::setVersionCheckResult (const juce::String& reply)
{
    // Replaces any reply the editor has not taken yet; takeVersionCheckResult empties it.
    pluginData.versionCheckReply.set (reply);
}

void RNBOAudioProcessor::eventsDropped (std::uint64_t count)
{
    writeLogLine ("Patch event queue full: " + std::to_string (count) +
                      " events dropped (a side that missed a parameter's change gets its latest value)",
                  LogLevel::Error, trackName());
}

void RNBOAudioProcessor::prepareToPlay (double sampleRate, int hostBlockSize)
{
    // The log row and the statistics reset both depend on logging, so the debug ranges restart on
    // preparation only while logging is on.
    if (isLogEnabled())
    {
        // Fs is printed in kHz with six decimals: 48000 Hz prints as 48.000000.
        writeLogLine (
            "Prepared for Fs = " + juce::String::formatted ("%f", sampleRate / 1000.0).toStdString() +
                " kHz, N = " + std::to_string (hostBlockSize),
            LogLevel::Audio, trackName());
        debugStatistics.reset();
    }
}

} // namespace ZK
