#pragma once

// RNBO::JuceAudioProcessor: the JUCE adapter that hosts a patch as a juce::AudioProcessor.
//
// - Programs: 0 is the state right after construction ("inital"), 1..P the presets of the preset list
//   ({"name", "preset"} objects). Selecting one queues it for the next block.
// - Host -> patch: a host parameter change is queued and reaches the patch at the next process call.
// - Patch -> host: the patch's parameter notices are queued lock-free; a timer on the message thread
//   polls the queue every few milliseconds and applies them to the host parameters (drainEvents does the
//   same on request). The audio thread posts nothing.
//   A notice for a parameter the host is moving (gesture) is dropped, unless a preset is being applied
//   (between PresetEvent::SettingBegin and SettingEnd): then every change is passed on.
// - One order for every act on a parameter (RNBO_Engine.h): the host's changes (automation, its own
//   controls, the page through them) and the patch's own acts (a restore, a program, a preset) each take
//   a place in it, and the latest act is what plays, what the host parameter holds and what a save
//   writes. A notice older than the host's newest change of its parameter is dropped; a notice is handed
//   to the host as one value, on the draining thread. Should a host change land on another thread while
//   a value is being handed over (its store and its listener call on either side of the hand-over's own
//   store, telling and check), the host parameter holds the later act's value, and when the host may have
//   heard a value after its own change, or set one that an earlier-placed act no longer lets stand, the
//   next drain or poll tells it the latest value once.
// - State: the patch's state with the acts still on their way to the patch (host changes, a program) in it.
// - The thread "fileLoadAndDealloc" frees what the audio thread handed back; it stops within 200 ms
//   when the adapter is destroyed.
//
// Threads: constructor, destructor, programs, state and the EventHandler callbacks on the message
// thread (or the host's calling thread); processBlock on the audio thread.

#include "platform/rnbo/RNBO.h"
#include "platform/rnbo/RNBO_JuceAudioParameterFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace RNBO
{

class JuceAudioProcessor : public EventHandler,
                           public CoreObjectHolder,
                           public juce::AudioProcessor,
                           public juce::AsyncUpdater,
                           private juce::AudioProcessorParameter::Listener
{
public:
    // factory null: a default JuceAudioParameterFactory. buses: default from the description's
    // "numInputChannels"/"numOutputChannels" (else the patcher's channel counts).
    JuceAudioProcessor (PatcherFactoryFunctionPtr makePatcher, const nlohmann::json& description,
                        const nlohmann::json& presets, const BinaryDataImpl& data,
                        JuceAudioParameterFactory* factory = nullptr,
                        std::optional<BusesProperties> buses = std::nullopt);
    ~JuceAudioProcessor() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    // The tail last reported with setTailLengthSeconds (0 until then). Any thread.
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    // The patch preset as compact JSON text; restoring applies it synchronously and drains the events,
    // so the host parameters hold the restored values when it returns. Bad data changes nothing. Both
    // are carried out at a block boundary by the audio thread while it runs (RNBO_CoreObject.h).
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // RNBO::EventHandler. eventsPending drains at once on the message thread, else triggers an async update.
    void eventsPending() override;
    void parameterEventArrived (const ParameterEvent& event) override;
    void messageEventArrived (const MessageEvent& event) override;
    void presetEventArrived (const PresetEvent& event) override;

    // Delivers the queued patch events now, on the calling thread (not the audio thread).
    void drainEvents();
    ParameterEventInterface& getParameterInterface() noexcept { return *parameterInterface; }
    bool isPresetInProgress() const noexcept { return presetInProgress.load(); }
    // Host parameter of a patch parameter, or nullptr when the factory made none.
    juce::RangedAudioParameter* getHostParameter (ParameterIndex index) const noexcept;
    // The normalised value of the latest act on a parameter as the host is shown it, whether or not blocks
    // run: the host's change as the host gave it, or the patch's once its notice is drained. The host
    // parameter holds it, rounded to the parameter's own precision. Any thread; 0 for a parameter the
    // factory made no host parameter for.
    float getShownValue (ParameterIndex index) const noexcept;
    int getNumPresets() const noexcept { return static_cast<int> (presetList.size()); }
    // setCurrentProgram carried out at once rather than queued for the audio thread (message thread):
    // when it returns, the patch and the host parameters hold the program, so its values can be read.
    void setCurrentProgramNow (int index);

protected:
    // Applies a preset synchronously and delivers its events: the host parameters hold it on return.
    // An entry the patch refuses leaves what was applied before it. Message thread.
    void loadPresetNow (const PatcherState& preset);
    // Stores the seconds the output goes on sounding after the input ends; a change tells the host.
    // Message thread only (it calls updateHostDisplay).
    void setTailLengthSeconds (double seconds);

    void handleAsyncUpdate() override;
    // `count` events found one of the patch runtime's queues full since the last call (message thread).
    virtual void eventsDropped (std::uint64_t count) { juce::ignoreUnused (count); }

private:
    // The thread "fileLoadAndDealloc": frees what the audio thread handed back to the patch, until it is
    // destroyed. An object of its own rather than a base of the adapter: a thread started from a base's
    // constructor would call run() through the adapter while the derived constructors still rewrite it.
    class ReleaseThread final : private juce::Thread
    {
    public:
        explicit ReleaseThread (CoreObject& core);
        ~ReleaseThread() override;

    private:
        void run() override;
        CoreObject& core;
    };

    // Polls the patch's notices on the message thread.
    class NoticePoller : private juce::Timer
    {
    public:
        explicit NoticePoller (JuceAudioProcessor& owner);
        ~NoticePoller() override;

    private:
        void timerCallback() override;
        JuceAudioProcessor& owner;
    };

    // The latest act on one host parameter as the host should see it: the host's changes and the notices
    // handed to the host, any thread. `act` only rises; `shown` pairs the low half of the latest act's
    // place with its normalised value, and is written by that act's maker once `act` holds its place, so
    // an older act never writes over a later one.
    struct Shown
    {
        std::atomic<std::uint64_t> act{0};
        std::atomic<std::uint64_t> shown{0};
        static std::uint64_t pack (std::uint64_t place, float value) noexcept;
        static float valueOf (std::uint64_t packed) noexcept;
        // Records the act and its value unless a later act is recorded; true when it was recorded.
        bool offer (std::uint64_t place, float value) noexcept;
    };

    void parameterValueChanged (int hostIndex, float newValue) override;
    // Tells the host the value of the act `packed` of parameter `index`, then marks it overlapped if a host
    // change may have been made before the host heard it (drain or poll thread).
    void handOver (std::size_t index, std::uint64_t packed);
    void markOverlapped (std::size_t index) noexcept;
    // Tells the host the latest value of each parameter marked overlapped (drain or poll thread).
    void tellOverlapped();
    // True when the parameter holds `normalised`, as a store of it would leave it (any thread).
    static bool holds (const juce::RangedAudioParameter& parameter, float normalised) noexcept;
    // Sets a host parameter to a value from the patch, telling the host, without sending it back.
    void applyToHost (juce::RangedAudioParameter& parameter, float normalised);
    void parameterGestureChanged (int hostIndex, bool gestureIsStarting) override;
    void loadProgram (int program);
    static BusesProperties busesFor (const nlohmann::json& description, CoreObject& core);

    struct PresetEntry
    {
        juce::String name;
        ConstPresetPtr preset;
    };

    nlohmann::json description;
    std::vector<PresetEntry> presetList;
    ConstPresetPtr initialPreset;
    ParameterEventInterfaceUniquePtr parameterInterface;
    std::vector<juce::RangedAudioParameter*> hostParameterForIndex; // by patch index, null when none
    std::vector<ParameterIndex> indexForHostParameter;              // by host parameter index
    std::unique_ptr<std::atomic<bool>[]> hostIsMoving;              // by patch index
    std::unique_ptr<Shown[]> shown;                                 // by patch index
    std::unique_ptr<std::atomic<bool>[]> overlapped;                // by patch index: see tellOverlapped
    // By patch index: a hand-over found a store after its own that no act recorded yet (see handOver).
    std::unique_ptr<std::atomic<bool>[]> unplaced;
    std::atomic<bool> anyOverlapped{false};
    std::atomic<bool> presetInProgress{false};
    std::atomic<int> currentProgram{0};
    std::atomic<double> tailSeconds{0.0};
    // The thread that is handing a patch value to a host parameter, so that the parameter's listener does
    // not send it back into the patch. (Not thread_local: in a plug-in loaded at run time its first use
    // on a thread may allocate, and the listener runs on the audio thread under automation.)
    std::atomic<std::thread::id> applyingThread{};
    std::unique_ptr<NoticePoller> noticePoller; // stops before anything it reaches goes
    std::unique_ptr<ReleaseThread> releaseThread;
};

} // namespace RNBO
