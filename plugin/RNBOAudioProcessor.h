#pragma once

#include "platform/rnbo/RNBO_JuceAudioProcessor.h"
#include "plugin/BlockSizeAdapter.h"
#include "plugin/PluginRecords.h"
#include "plugin/RNBOParameterFactory.h"
#include "plugin/ProcessStatistics.h"
#include "services/Backend.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>

namespace ZK
{

// The block adapter of the processor runs the runtime's core object.
using BlockSizeAdapter = BasicBlockSizeAdapter<RNBO::CoreObject>;

// Window geometry the web editor sizes itself from.
struct UIDimensions
{
    float aspectRatio;
    int minWidth;
    int defaultWidth;
    int maxWidth;
    int extraHeight;
};

// The framework base of the product's processor: hosts a patch through the runtime's JUCE adapter and
// keeps what the editor and the saved state share (track and page records, the program record, the
// editor count), the block adapter and the online services.
//
// Threads: construction, destruction, editor, program, track and state calls on the host's message
// thread (or its calling thread); prepareToPlay on the host's calling thread; the audio path on the
// audio thread, which only ever touches atomics and the block adapter here.
class RNBOAudioProcessor : public RNBO::JuceAudioProcessor, public Frontend
{
public:
    using Data = ZK::Data;
    using TrackData = ZK::TrackData;
    using PluginData = ZK::PluginData;

    // Identify the product to the usage statistics.
    struct AnalyticsIds
    {
        std::string measurementId;
        std::string apiSecret;
    };

    RNBOAudioProcessor (RNBO::PatcherFactoryFunctionPtr makePatcher, const nlohmann::json& description,
                        const nlohmann::json& presets, const RNBO::BinaryDataImpl& data,
                        const AnalyticsIds& ids, RNBOParameterFactory& factory);
    ~RNBOAudioProcessor() override;

    // The product's editor; nullptr when it has none to offer.
    virtual juce::AudioProcessorEditor* createWebEditor() = 0;
    // Runs after the page state changed (restore or the page's own "setState").
    virtual void pluginStateChanged (const juce::var&) {}

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // Called by an editor as it goes: metering stops with the last one.
    void editorClosed() noexcept;
    int getEditorCount() const noexcept { return editorCount.load(); }

    // The host sees no programs. The editor numbers the factory presets from 0; -1 is the initial state.
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    // setCurrentProgram carried out at once (message thread): the editor reads the program's values
    // right after.
    void setCurrentProgramNow (int index);
    const juce::String getProgramName (int index) override;

    // The patch's own "Bypass" parameter is the host's bypass switch, so the host adds none of its own
    // and the patch crossfades in and out of bypass itself.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    void updateTrackProperties (const TrackProperties& properties) override;
    void setPluginState (const juce::var& newState);

    // The host state block: UTF-8 JSON of {"rnbo", "ui_w", "ui_skin", "state_ui", "state_plugin",
    // "program"} and one NUL. Reading changes only what it can read: a block that is not a JSON object
    // changes nothing, a member of the wrong type leaves its value alone; nothing throws out.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Current parameter values by host name, or false when the engine has no current preset. Without
    // the preserved parameters (Amount, Volume) it is what a program stands for.
    juce::var getProgramValues (bool includePreserved);
    void setProgramValues (juce::var values) { pluginData.programValues = std::move (values); }
    // Applies a program's values on top of the default preset (message thread, synchronous). False, and
    // nothing applied, without a default preset or when the patch refuses the state.
    bool loadProgramState (const juce::var& values);
    juce::var getProgramVar() const { return pluginData.programToVar(); }
    void setProgramFromVar (const juce::var& program) { pluginData.programFromVar (program); }

    // Frontend: the version check's reply, kept until the editor takes it (message thread).
    void setVersionCheckResult (const juce::String& reply) override;
    juce::String takeVersionCheckResult() { return pluginData.versionCheckReply.exchange ({}); }

    // Writes the preparation's log row and restarts the debug statistics. The product's prepareToPlay
    // prepares the audio path and calls this last.
    void prepareToPlay (double sampleRate, int hostBlockSize) override;

    Backend& getBackend() noexcept { return backend; }
    const BlockTiming& getBlockTiming() const noexcept { return blockTiming; }
    RNBO::ConstPresetPtr getDefaultPreset() const { return defaultPreset; }
    // The factory as it stood once the host parameters were made: names, positions, preserved set.
    const RNBOParameterFactory& getParameterFactory() const noexcept { return parameterFactory; }

    DebugStatistics debugStatistics;
    TrackData trackData;
    PluginData pluginData;
    std::atomic<int> uiSkin{0};
    std::atomic<int> uiWidth{0};

protected:
    RNBOParameterFactory parameterFactory;
    int numPrograms() const noexcept { return std::max (getNumPresets(), 1); }
    std::string trackName() const { return trackData.name.get().toStdString(); }

    std::atomic<int> editorCount{0};
    BlockSizeAdapter blockAdapter;
    BlockTiming blockTiming;
    RNBO::ConstPresetPtr defaultPreset;
    Backend backend;

private:
    static BusesProperties stereoBuses();
    void applyFirstPreset (const nlohmann::json& presets);
    void restoreState (const juce::var& block);
    void applyPatchPreset (const juce::var& text);
    void eventsDropped (std::uint64_t count) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RNBOAudioProcessor)
};

} // namespace ZK
