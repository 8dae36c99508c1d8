#include "TestPatcher.h"

#include "platform/rnbo/RNBO_JuceAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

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

// What the host heard last of the plug-in's parameters: its own changes and the plug-in's.
struct HostView : juce::AudioProcessorListener
{
    std::atomic<float> told{-1.0f};
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override { told = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// One block of a processor on the calling thread.
void runBlock (RNBO::JuceAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Runs `call` (a save or a restore) on this thread while a host's audio thread, starting a little later so
// that the request waits for it, runs blocks: the request is carried out at a block boundary.
template <typename Call> void atABlockBoundary (RNBO::JuceAudioProcessor& processor, Call&& call)
{
    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            while (!done)
            {
                runBlock (processor);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    call();
    done = true;
    audio.join();
}

// The patch's Gain as a save of the processor writes it.
double savedGain (RNBO::JuceAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return nlohmann::json::parse (saved.toString().toStdString())["Gain"]["value"].get<double>();
}

void restoreGain (RNBO::JuceAudioProcessor& processor, double gain)
{
    const auto state = nlohmann::json ({{"Gain", {{"value", gain}}}}).dump();
    processor.setStateInformation (state.data(), static_cast<int> (state.size()));
}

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

// A host automates a parameter on its audio thread while the patch reports values of it that the host's
// newest change has not reached yet, and the message thread hands them to the host. The host's newest
// change must stand, in the host parameter, in what the host was told last, and in the patch.
TEST_F (Adapter, AHostChangeIsNeverUndoneByAnOlderValueFromThePatch)
{
    HostView host;
    processor.addListener (&host);
    processor.prepareToPlay (48000, 64);
    auto& gain = hostParameter (TestPatcher::gainIndex);
    juce::MidiBuffer midi;
    for (int round = 0; round < 40; ++round)
    {
        patcher().reportsGain = true;
        std::atomic<bool> running{true};
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 64);
                juce::MidiBuffer blockMidi;
                while (running)
                {
                    buffer.clear();
                    processor.processBlock (buffer, blockMidi);
                }
            });
        std::thread message (
            [&]
            {
                while (running)
                    processor.drainEvents();
            });
        const int changes = 3000 + round; // ends on either value
        float last = 0.0f;
        for (int i = 0; i < changes; ++i)
        {
            last = i % 2 == 0 ? 0.2f : 0.8f;
            gain.setValueNotifyingHost (last);
            // In bursts the event queue holds whole, whatever the machine's load does to the audio thread.
            if (i % 200 == 199)
                while (processor.getCoreObject().hasWaitingWork())
                    std::this_thread::yield();
        }
        running = false;
        audio.join();
        message.join();

        // What is still on its way: the newest change reaches the patch, the notices reach the host.
        patcher().reportsGain = false;
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        processor.processBlock (buffer, midi);
        processor.drainEvents();
        ASSERT_EQ (gain.getValue(), last) << "round " << round;
        ASSERT_EQ (host.told.load(), last) << "round " << round;
        ASSERT_FLOAT_EQ (
            static_cast<float> (processor.getCoreObject().getParameterValue (TestPatcher::gainIndex)), last)
            << "round " << round;
    }
    processor.removeListener (&host);
}

// A host may set a parameter and save at once (a script, a stopped transport): the state holds the
// change though no block has run and the message loop has not turned; and a value restored from it is
// the host's, read back in a fresh adapter.
TEST_F (Adapter, ASaveRightAfterAHostChangeHoldsIt)
{
    for (const bool prepared : {false, true})
    {
        RNBO::JuceAudioProcessor host (twv_test::makeTestPatcher, nlohmann::json::object(), presets,
                                       RNBO::BinaryDataImpl());
        if (prepared)
            host.prepareToPlay (48000, 64);
        host.getHostParameter (TestPatcher::gainIndex)->setValueNotifyingHost (0.9f);
        host.getHostParameter (TestPatcher::gainIndex)->setValueNotifyingHost (0.25f);
        host.getHostParameter (TestPatcher::modeIndex)->setValueNotifyingHost (1.0f);
        juce::MemoryBlock saved;
        host.getStateInformation (saved);

        RNBO::JuceAudioProcessor fresh (twv_test::makeTestPatcher, nlohmann::json::object(), presets,
                                        RNBO::BinaryDataImpl());
        fresh.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_FLOAT_EQ (fresh.getHostParameter (TestPatcher::gainIndex)->getValue(), 0.25f) << prepared;
        EXPECT_FLOAT_EQ (fresh.getHostParameter (TestPatcher::modeIndex)->getValue(), 1.0f) << prepared;
        EXPECT_EQ (fresh.getCoreObject().getParameterValue (TestPatcher::modeIndex), 3.0) << prepared;
    }
}

// The acts on one parameter (Gain), each with a value of its own, and when they are made.
enum class Act
{
    HostSet,     // the host's automation, on a thread of its own
    PageSet,     // the page through the host parameter, on the message thread
    Restore,     // the host restores a state
    Program,     // the host chooses a program: queued for the next block
    PagePreset,  // the page loads a preset: applied at once
};
enum class Timing
{
    Idle,         // back to back, no block has run: a restore or save is carried out on the caller's thread
    AudioRuns,    // back to back while the host runs audio: a restore or save waits for a block boundary
    BlockBetween, // a block runs (and the notices are drained) after each act
};

double valueOf (Act act)
{
    switch (act)
    {
    case Act::HostSet: return 0.2;
    case Act::PageSet: return 0.35;
    case Act::Restore: return 0.7;
    case Act::Program: return 0.5; // Factory/Default
    case Act::PagePreset: return 1.0; // Factory/Loud
    }
    return -1.0;
}

const char* nameOf (Act act)
{
    static const char* const names[] = {"host set", "page set", "restore", "program", "page preset"};
    return names[static_cast<int> (act)];
}

void make (RNBO::JuceAudioProcessor& processor, Act act, bool audioHasRun)
{
    auto& gain = *processor.getHostParameter (TestPatcher::gainIndex);
    switch (act)
    {
    case Act::HostSet:
        std::thread ([&] { gain.setValueNotifyingHost (static_cast<float> (valueOf (act))); }).join();
        break;
    case Act::PageSet: gain.setValueNotifyingHost (static_cast<float> (valueOf (act))); break;
    case Act::Restore:
        if (audioHasRun)
            atABlockBoundary (processor, [&] { restoreGain (processor, valueOf (act)); });
        else
            restoreGain (processor, valueOf (act));
        break;
    case Act::Program: processor.setCurrentProgram (1); break;
    case Act::PagePreset:
        if (audioHasRun)
            atABlockBoundary (processor, [&] { processor.setCurrentProgramNow (2); });
        else
            processor.setCurrentProgramNow (2);
        break;
    }
}

double saveOf (RNBO::JuceAudioProcessor& processor, bool audioHasRun)
{
    double saved = -1.0;
    if (audioHasRun)
        atABlockBoundary (processor, [&] { saved = savedGain (processor); });
    else
        saved = savedGain (processor);
    return saved;
}

// Every order of two and of three different acts, made back to back (with and without audio running) or
// with a block between: the last act is what a save right after them writes, and once a block has run,
// what the patch plays, what the host parameter holds, what the host heard last and what a save writes.
TEST (ActOrder, TheLastActIsWhatPlaysWhatTheHostShowsAndWhatASaveWrites)
{
    const Act all[] = {Act::HostSet, Act::PageSet, Act::Restore, Act::Program, Act::PagePreset};
    std::vector<std::vector<Act>> orders;
    for (const Act a : all)
        for (const Act b : all)
        {
            if (b == a)
                continue;
            orders.push_back ({a, b});
            for (const Act c : all)
                if (c != a && c != b)
                    orders.push_back ({a, b, c});
        }
    for (const auto timing : {Timing::Idle, Timing::AudioRuns, Timing::BlockBetween})
        for (const auto& acts : orders)
        {
            std::string name = timing == Timing::Idle        ? "idle:"
                               : timing == Timing::AudioRuns ? "audio runs:"
                                                             : "block between:";
            for (const Act act : acts)
                name += std::string (" ") + nameOf (act);
            SCOPED_TRACE (name);

            RNBO::JuceAudioProcessor processor (twv_test::makeTestPatcher, nlohmann::json::object(), presets,
                                                RNBO::BinaryDataImpl());
            HostView host;
            processor.addListener (&host);
            processor.prepareToPlay (48000, 64);
            bool audioHasRun = timing != Timing::Idle;
            if (audioHasRun)
                runBlock (processor);
            for (std::size_t i = 0; i < acts.size(); ++i)
            {
                make (processor, acts[i], audioHasRun);
                if (timing == Timing::BlockBetween && i + 1 < acts.size())
                {
                    runBlock (processor);
                    processor.drainEvents();
                }
            }
            const double last = valueOf (acts.back());
            EXPECT_NEAR (saveOf (processor, audioHasRun), last, 1.0e-6) << "save right after";

            runBlock (processor);
            audioHasRun = true;
            processor.drainEvents();
            const auto& patch = static_cast<TestPatcher&> (processor.getCoreObject().getPatcher());
            EXPECT_NEAR (patch.values[TestPatcher::gainIndex], last, 1.0e-6) << "plays";
            EXPECT_FLOAT_EQ (processor.getHostParameter (TestPatcher::gainIndex)->getValue(),
                             static_cast<float> (last))
                << "host parameter";
            EXPECT_FLOAT_EQ (host.told.load(), static_cast<float> (last)) << "host heard";
            EXPECT_NEAR (saveOf (processor, audioHasRun), last, 1.0e-6) << "save";
            processor.removeListener (&host);
        }
}

// More changes than the patch's queue holds, made while no block runs, then a restore: the restore is the
// latest act, and the host's next change and the next program after that reach everywhere as well.
TEST_F (Adapter, ChangesTheQueueRefusedLeaveNothingStuck)
{
    auto& gain = hostParameter (TestPatcher::gainIndex);
    processor.prepareToPlay (48000, 64);
    for (int i = 0; i < 40000; ++i)
        gain.setValueNotifyingHost (i % 2 == 0 ? 0.1f : 0.99f);

    restoreGain (processor, 0.9);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f);
    EXPECT_NEAR (savedGain (processor), 0.9, 1.0e-9);
    // Two blocks: the first plays what filled the queue, the second the change that waited beside it, which
    // is older than the restore and must not undo it.
    processOnAudioThread();
    processOnAudioThread();
    processor.drainEvents();
    EXPECT_EQ (patcher().values[TestPatcher::gainIndex], 0.9);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f);

    gain.setValueNotifyingHost (0.3f);
    processOnAudioThread();
    EXPECT_NEAR (patcher().values[TestPatcher::gainIndex], 0.3, 1.0e-7);
    processor.setCurrentProgram (2); // Factory/Loud
    processOnAudioThread();
    processor.drainEvents();
    EXPECT_EQ (patcher().values[TestPatcher::gainIndex], 1.0);
    EXPECT_FLOAT_EQ (gain.getValue(), 1.0f);
    atABlockBoundary (processor, [&] { EXPECT_EQ (savedGain (processor), 1.0); });
}

// A host Gain parameter (0 to 1, like JUCE's float parameter) that runs the test's code on either side of
// each read and each store of it, on the thread that does it (the hooks are set before any other thread can
// reach them).
class HookedGain final : public juce::RangedAudioParameter
{
public:
    using juce::RangedAudioParameter::RangedAudioParameter;
    std::function<void()> beforeRead, afterRead, beforeStore, afterStore;
    float getValue() const override
    {
        if (beforeRead)
            beforeRead();
        const float read = convertTo0to1 (value);
        if (afterRead)
            afterRead();
        return read;
    }
    void setValue (float newValue) override
    {
        if (beforeStore)
            beforeStore();
        value = convertFrom0to1 (newValue);
        if (afterStore)
            afterStore();
    }
    float getDefaultValue() const override { return 0.5f; }
    float getValueForText (const juce::String& text) const override
    {
        return convertTo0to1 (text.getFloatValue());
    }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const juce::NormalisableRange<float> range{0.0f, 1.0f};
    std::atomic<float> value{0.5f};
};

struct HookingFactory : RNBO::JuceAudioParameterFactory
{
    HookedGain* gain = nullptr;
    juce::RangedAudioParameter* createParameter (RNBO::CoreObject& core, RNBO::ParameterIndex index,
                                                 const RNBO::ParameterInfo& info, int versionHint,
                                                 const nlohmann::json& meta) override
    {
        if (index != TestPatcher::gainIndex)
            return RNBO::JuceAudioParameterFactory::createParameter (core, index, info, versionHint, meta);
        gain = new HookedGain (juce::ParameterID (core.getParameterId (index), versionHint), "Gain");
        return gain;
    }
};

// The host changes Gain on a thread of its own while the adapter is handing it the restore's notice for
// Gain (the adapter reads the host parameter then). The host's change is the later act; the host may have
// heard the notice after its own change, so its own value is told back to it, and that value is what the
// host parameter holds, what plays and what a save writes.
TEST (AdapterHandOver, AHostChangeDuringTheHandOverIsToldBackAndStands)
{
    HookingFactory factory;
    RNBO::JuceAudioProcessor processor (twv_test::makeTestPatcher, nlohmann::json::object(), presets,
                                        RNBO::BinaryDataImpl(), &factory);
    HostView host;
    processor.addListener (&host);
    processor.prepareToPlay (48000, 64);
    std::atomic<bool> read{false};
    factory.gain->beforeRead = [&]
    {
        if (!read.exchange (true))
            std::thread ([&] { factory.gain->setValueNotifyingHost (0.2f); }).join();
    };

    restoreGain (processor, 0.7);
    EXPECT_TRUE (read.load()) << "the hand-over read the host parameter";
    EXPECT_FLOAT_EQ (factory.gain->getValue(), 0.2f);
    EXPECT_FLOAT_EQ (host.told.load(), 0.2f);
    EXPECT_NEAR (savedGain (processor), 0.2, 1.0e-7);
    runBlock (processor);
    processor.drainEvents();
    const auto& patch = static_cast<TestPatcher&> (processor.getCoreObject().getPatcher());
    EXPECT_NEAR (patch.values[TestPatcher::gainIndex], 0.2, 1.0e-7);
    EXPECT_FLOAT_EQ (factory.gain->getValue(), 0.2f);
    EXPECT_FLOAT_EQ (host.told.load(), 0.2f);
    processor.removeListener (&host);
}

// A VST3 host knows its plug-in's parameter from the values it sets itself and from those the plug-in tells
// it on the message thread (the VST3 client passes on no notice made on another thread).
struct MessageThreadHost : juce::AudioProcessorListener
{
    std::atomic<float> heard{0.5f};
    std::atomic<int> tellings{0};
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override
    {
        if (!juce::MessageManager::existsAndIsCurrentThread())
            return;
        heard = value;
        ++tellings;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // The host's own change, made on the calling thread.
    void set (juce::AudioProcessorParameter& parameter, float value)
    {
        heard = value;
        parameter.setValueNotifyingHost (value);
    }
};

// One-shot signal between the test's threads. A wait gives up after a while, so that a seam the code no
// longer reaches fails the case instead of hanging it.
class Signal
{
public:
    void raise() { raised = true; }
    bool wait() const
    {
        for (int i = 0; i < 20000 && !raised; ++i) // up to 10 s on a loaded machine
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        return raised;
    }

private:
    std::atomic<bool> raised{false};
};

// Where, against the hand-over of a restore's notice on the message thread, a host change on a thread of
// its own stores its value (JUCE's store) or comes to the adapter (the parameter's listener call).
enum class At
{
    BeforeTheRestore,  // the restore has not taken its place
    BeforeTheOffer,    // the restore has its place; its notice is not recorded
    AtTheRead,         // the notice is recorded and the hand-over reads the host parameter
    BeforeTheTelling,  // the hand-over has stored the value and not told the host
    WhileTheHostHears, // the hand-over tells the host, holding JUCE's listener lock (listeners wait)
    AtTheLook,         // the hand-over has told the host and read the parameter again; it has not acted on it
    AfterTheCheck,     // the hand-over is over; the next drain is still to come
};
constexpr At places[] = {At::BeforeTheRestore,  At::BeforeTheOffer, At::AtTheRead,    At::BeforeTheTelling,
                         At::WhileTheHostHears, At::AtTheLook,      At::AfterTheCheck};
const char* nameOf (At at)
{
    static const char* const names[] = {"before the restore", "before the offer",     "at the read",
                                        "before the telling", "while the host hears", "at the look",
                                        "after the check"};
    return names[static_cast<int> (at)];
}

// What of the host's listener call waits for `listener`. Unless it is the whole call, the call comes to the
// adapter at `store` and takes its place there, before the restore's.
enum class Waits
{
    Whole,
    AfterItsPlace, // its record and all after: an older act that arrives after the notice
    ItsStore,      // its store of the latest act's value and its check: a hand-over runs inside the call
};
const char* nameOf (Waits waits)
{
    static const char* const names[] = {"", ", its record waits", ", its store waits"};
    return names[static_cast<int> (waits)];
}

struct Race
{
    At store, listener;
    Waits waits = Waits::Whole;
    float hostValue = 0.2f; // the restore's is 0.7
};

// One race: the host sets Gain on a thread of its own while the message thread restores 0.7.
class HandOverRace
{
public:
    explicit HandOverRace (Race r)
        : race (r), processor (twv_test::makeTestPatcher, nlohmann::json::object(), presets,
                               RNBO::BinaryDataImpl(), &factory),
          gain (*factory.gain)
    {
        processor.addListener (&host);
        processor.prepareToPlay (48000, 64);
        gain.addListener (&whileHeard);
        gain.afterStore = [this]
        {
            if (onHostThread() && !hostStored.exchange (true))
            {
                stored.raise();
                if (race.listener != race.store && race.waits == Waits::Whole)
                    goListener.wait();
            }
            else if (onMessageThread() && restoring && !reached (At::BeforeTheTelling))
                at (At::BeforeTheTelling);
        };
        gain.beforeRead = [this]
        {
            if (onHostThread() && race.waits == Waits::AfterItsPlace && !hostHeld.exchange (true))
                holdHost();
            else if (onMessageThread() && restoring && !reached (At::AtTheRead))
                at (At::AtTheRead);
        };
        gain.afterRead = [this]
        {
            if (onMessageThread() && restoring && reached (At::WhileTheHostHears) && !reached (At::AtTheLook))
                at (At::AtTheLook);
        };
        // The host thread's second store is its listener's.
        gain.beforeStore = [this]
        {
            if (onHostThread() && race.waits == Waits::ItsStore && hostStored && !hostHeld.exchange (true))
                holdHost();
        };
        patch().duringLoad = [this] { at (At::BeforeTheOffer); };
        whileHeard.onChange = [this]
        {
            if (onMessageThread() && restoring && !reached (At::WhileTheHostHears))
                at (At::WhileTheHostHears);
        };
    }

    ~HandOverRace()
    {
        release();
        gain.removeListener (&whileHeard);
        processor.removeListener (&host);
    }

    // The latest act's value: what the host must end up hearing.
    float latest() const
    {
        const At placed = race.waits == Waits::Whole ? race.listener : race.store;
        return placed != At::BeforeTheRestore ? race.hostValue : 0.7f;
    }

    void run()
    {
        at (At::BeforeTheRestore);
        restoring = true;
        restoreGain (processor, 0.7);
        restoring = false;
        at (At::AfterTheCheck);
        release();
        for (const At where : {race.store, race.listener})
            EXPECT_TRUE (reached (where)) << "the race never came " << nameOf (where);
    }

    TestPatcher& patch() { return static_cast<TestPatcher&> (processor.getCoreObject().getPatcher()); }

    MessageThreadHost host;
    HookingFactory factory;

private:
    // Called back inside the hand-over's telling, before the host hears it.
    struct Callback : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> onChange;
        void parameterValueChanged (int, float) override { onChange(); }
        void parameterGestureChanged (int, bool) override {}
    };

    bool onMessageThread() const { return std::this_thread::get_id() == messageThread; }
    bool onHostThread() const { return std::this_thread::get_id() == hostThreadId.load(); }
    bool reached (At where) const { return passed[static_cast<int> (where)]; }

    // The host's listener call, having come to the adapter, waits for `listener`.
    void holdHost()
    {
        held.raise();
        goOn.wait();
    }

    // The message thread comes to `where`: the host change starts, or comes to the adapter, there.
    void at (At where)
    {
        passed[static_cast<int> (where)] = true;
        if (race.store == where)
        {
            hostThread = std::thread (
                [this]
                {
                    hostThreadId = std::this_thread::get_id();
                    host.set (gain, race.hostValue);
                });
            EXPECT_TRUE (stored.wait()) << "the host's store";
            if (race.waits != Waits::Whole)
            {
                EXPECT_TRUE (held.wait()) << "the host's listener call held inside the adapter";
            }
        }
        if (race.listener == where)
            release();
    }

    void release()
    {
        goListener.raise();
        goOn.raise();
        if (hostThread.joinable())
            hostThread.join();
    }

    const Race race;
    const std::thread::id messageThread = std::this_thread::get_id();
    std::thread hostThread;
    std::atomic<std::thread::id> hostThreadId{};
    std::atomic<bool> hostStored{false}, hostHeld{false};
    Signal stored, held, goListener, goOn;
    bool restoring = false;
    bool passed[std::size (places)] = {};
    Callback whileHeard;

public:
    RNBO::JuceAudioProcessor processor;
    HookedGain& gain;
};

// A host change made on another thread while the message thread hands the host a restore's notice: its store
// and its listener call landing anywhere around the hand-over's store, telling, look and check; a change
// placed before the restore whose record, or whose store and check, wait until the hand-over has come
// further; and one a thousandth away from the restore's value, which plays: once the next drain has come,
// the host has heard the latest act's value, which is what the parameter holds, what plays and what a save
// writes, and the host was told at most the notice and one value again.
TEST (AdapterHandOver, WhereverAHostChangeLandsTheHostEndsHearingTheLatestAct)
{
    std::vector<Race> races;
    for (const At store : places)
        for (const At listener : places)
            // Nothing reaches the adapter while the hand-over holds the listener lock.
            if (listener >= store && listener != At::WhileTheHostHears)
                races.push_back ({store, listener});
    // Held inside the adapter, the host's listener call holds the listener lock: the hand-over gets no
    // further than its store.
    for (const Waits waits : {Waits::AfterItsPlace, Waits::ItsStore})
        for (const At listener : {At::BeforeTheOffer, At::AtTheRead, At::BeforeTheTelling})
            races.push_back ({At::BeforeTheRestore, listener, waits});
    // The host parameter holds a value a thousandth from the restore's when its notice comes.
    races.push_back ({At::BeforeTheRestore, At::BeforeTheRestore, Waits::Whole, 0.701f});

    for (const auto& race : races)
    {
        SCOPED_TRACE (std::string ("store ") + nameOf (race.store) + ", listener " + nameOf (race.listener) +
                      nameOf (race.waits) + ", host sets " + std::to_string (race.hostValue));
        HandOverRace r (race);
        r.run();
        const float latest = r.latest();

        r.processor.drainEvents(); // the next drain (a poll does the same)
        EXPECT_FLOAT_EQ (r.host.heard.load(), latest) << "heard after the drain";
        EXPECT_FLOAT_EQ (r.gain.getValue(), latest) << "parameter after the drain";

        runBlock (r.processor);
        r.processor.drainEvents();
        EXPECT_NEAR (r.patch().values[TestPatcher::gainIndex], latest, 1.0e-7) << "plays";
        EXPECT_FLOAT_EQ (r.gain.getValue(), latest) << "parameter";
        EXPECT_FLOAT_EQ (r.host.heard.load(), latest) << "heard";
        EXPECT_NEAR (savedGain (r.processor), latest, 1.0e-7) << "save";
        EXPECT_LE (r.host.tellings.load(), 2) << "told more than the notice and once again";
    }
}

// With a patch that schedules nothing when it starts, the host's first change is the engine's first act: a
// notice the patch made before that change reached it is older, and is not handed to the host over it.
TEST (AdapterHandOver, TheHostsFirstChangeOutranksAnOlderNoticeOfThePatch)
{
    RNBO::JuceAudioProcessor processor (twv_test::makeQuietTestPatcher, nlohmann::json::object(), presets,
                                        RNBO::BinaryDataImpl());
    MessageThreadHost host;
    processor.addListener (&host);
    processor.prepareToPlay (48000, 64);
    auto& patch = static_cast<TestPatcher&> (processor.getCoreObject().getPatcher());
    auto& gain = *processor.getHostParameter (TestPatcher::gainIndex);

    patch.reportsGain = true;
    runBlock (processor); // the patch reports its Gain, 0.5; nobody drains it yet
    patch.reportsGain = false;
    std::thread ([&] { host.set (gain, 0.2f); }).join();
    processor.drainEvents();
    EXPECT_FLOAT_EQ (host.heard.load(), 0.2f);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.2f);

    runBlock (processor);
    processor.drainEvents();
    EXPECT_NEAR (patch.values[TestPatcher::gainIndex], 0.2, 1.0e-7);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (host.heard.load(), 0.2f);
    EXPECT_NEAR (savedGain (processor), 0.2, 1.0e-7);
    processor.removeListener (&host);
}

} // namespace
