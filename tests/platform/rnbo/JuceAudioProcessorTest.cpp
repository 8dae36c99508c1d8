#include "TestPatcher.h"

#include "platform/rnbo/RNBO_JuceAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>

namespace
{

using twv_test::TestPatcher;

// Threads of this process, as the system lists them.
int threadsInProcess()
{
    const std::filesystem::directory_iterator tasks ("/proc/self/task");
    return static_cast<int> (std::distance (begin (tasks), end (tasks)));
}

// A new thread shows up once it runs and a joined one is gone a moment later: wait for the count.
int threadsOnceSettled (int expected)
{
    for (int i = 0; i < 3000 && threadsInProcess() != expected; ++i) // up to 30 s on a loaded machine
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return threadsInProcess();
}

const nlohmann::json presets = nlohmann::json::parse (R"([
    {"name": "Factory/Default", "preset": {"Gain": {"value": 0.5}}},
    {"name": "Factory/Loud", "preset": {"Gain": {"value": 1.0}, "Mode_Std": {"value": 3}}}
])");

class Adapter : public testing::Test
{
protected:
    Adapter()
        : processor (twv_test::makeTestPatcher,
                     nlohmann::json::parse (R"({"numInputChannels": 2, "numOutputChannels": 2})"), presets,
                     RNBO::BinaryDataImpl())
    {
    }

    juce::RangedAudioParameter& hostParameter (RNBO::ParameterIndex i)
    {
        return *processor.getHostParameter (i);
    }
    TestPatcher& patcher() { return static_cast<TestPatcher&> (processor.getCoreObject().getPatcher()); }

    // One block on a thread of its own, as a host's audio thread would run it.
    void processOnAudioThread()
    {
        std::thread audio (
            [this]
            {
                juce::AudioBuffer<float> buffer (2, 64);
                buffer.clear();
                juce::MidiBuffer midi;
                processor.processBlock (buffer, midi);
            });
        audio.join();
    }

    RNBO::JuceAudioProcessor processor;
};

TEST_F (Adapter, ProgramsAreInitialStateThenPresets)
{
    EXPECT_EQ (processor.getNumPrograms(), 3);
    EXPECT_EQ (processor.getProgramName (0), "inital");
    EXPECT_EQ (processor.getProgramName (2), "Factory/Loud");
    EXPECT_EQ (processor.getProgramName (3), "");
    EXPECT_EQ (processor.getParameters().size(), 2);
    EXPECT_EQ (hostParameter (TestPatcher::modeIndex).getCurrentValueAsText(), "B");
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

// Each adapter runs its own release thread ("fileLoadAndDealloc") from construction to destruction.
TEST_F (Adapter, EachAdapterHasAReleaseThreadThatEndsWithIt)
{
    const auto before = threadsInProcess();
    {
        RNBO::JuceAudioProcessor second (twv_test::makeTestPatcher, nlohmann::json::object(), presets,
                                         RNBO::BinaryDataImpl());
        EXPECT_EQ (threadsOnceSettled (before + 1), before + 1);
    }
    EXPECT_EQ (threadsOnceSettled (before), before);
}

TEST_F (Adapter, ProgramIsQueuedAndAppliedAtTheNextBlock)
{
    processor.prepareToPlay (48000, 64);
    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2);
    EXPECT_EQ (patcher().values[1], 1.0);
    processOnAudioThread();
    EXPECT_EQ (patcher().values[1], 3.0);
    processor.setCurrentProgram (0); // back to the state right after construction
    processOnAudioThread();
    EXPECT_EQ (patcher().values[1], 1.0);
}

TEST_F (Adapter, StateRestoreUpdatesHostParametersBeforeReturning)
{
    const std::string state = R"({"Gain": {"value": 0.8}, "Mode_Std": {"value": 3}})";
    processor.setStateInformation (state.data(), static_cast<int> (state.size()));
    EXPECT_FLOAT_EQ (hostParameter (TestPatcher::gainIndex).getValue(), 0.8f);
    EXPECT_FLOAT_EQ (hostParameter (TestPatcher::modeIndex).getValue(), 1.0f);
    EXPECT_FALSE (processor.isPresetInProgress());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (nlohmann::json::parse (saved.toString().toStdString())["Gain"]["value"], 0.8);

    const std::string bad = "{ not json";
    processor.setStateInformation (bad.data(), static_cast<int> (bad.size()));
    EXPECT_EQ (patcher().values[0], 0.8);
}

TEST_F (Adapter, HostChangeReachesThePatchAtTheNextBlock)
{
    processor.prepareToPlay (48000, 64);
    hostParameter (TestPatcher::gainIndex).setValueNotifyingHost (0.25f);
    EXPECT_EQ (patcher().values[0], 0.5);
    processOnAudioThread();
    EXPECT_EQ (patcher().values[0], 0.25);
}

TEST_F (Adapter, PatchChangesReachTheHostOnTheMessageThread)
{
    struct ThreadRecorder : juce::AudioProcessorParameter::Listener
    {
        bool onMessageThread = false;
        int calls = 0;
        void parameterValueChanged (int, float) override
        {
            ++calls;
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }
        void parameterGestureChanged (int, bool) override {}
    } recorder;
    hostParameter (TestPatcher::gainIndex).addListener (&recorder);

    processor.prepareToPlay (48000, 64);
    processor.getCoreObject().setParameterValue (TestPatcher::gainIndex, 0.3); // not from the host
    processOnAudioThread();
    EXPECT_EQ (recorder.calls, 0);              // nothing touched the host from the audio thread
    EXPECT_FALSE (processor.isUpdatePending()); // and nothing was posted from it
    // The message loop's poll picks the notice up.
    for (int wait = 0; wait < 100 && recorder.calls == 0; ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_EQ (recorder.calls, 1);
    EXPECT_TRUE (recorder.onMessageThread);
    EXPECT_FLOAT_EQ (hostParameter (TestPatcher::gainIndex).getValue(), 0.3f);
    hostParameter (TestPatcher::gainIndex).removeListener (&recorder);
}

TEST_F (Adapter, NoticeForAParameterTheHostIsMovingWaitsForAPreset)
{
    auto& gain = hostParameter (TestPatcher::gainIndex);
    processor.prepareToPlay (48000, 64);
    gain.beginChangeGesture();
    processor.getCoreObject().setParameterValue (TestPatcher::gainIndex, 0.3);
    processOnAudioThread();
    processor.drainEvents();
    EXPECT_FLOAT_EQ (gain.getValue(), 0.5f); // the host's gesture wins

    RNBO::PatcherState preset;
    preset.getSubState ("Gain").add ("value", 0.9);
    processor.getCoreObject().loadPresetState (preset);
    processor.drainEvents();
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f); // a preset passes everything on
    gain.endChangeGesture();
}

} // namespace
