#include "TestPatcher.h"
#include "WaitedForABlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{

using twv_test::LoggedEvent;
using twv_test::TestPatcher;

struct RecordingHandler : RNBO::EventHandler
{
    int pendingCalls = 0;
    std::vector<std::string> seen;
    void eventsPending() override { ++pendingCalls; }
    void parameterEventArrived (const RNBO::ParameterEvent& e) override
    {
        seen.push_back ("param " + std::to_string (e.getIndex()) + "=" + std::to_string (e.getValue()));
    }
    void presetEventArrived (const RNBO::PresetEvent& e) override
    {
        seen.push_back ("preset " + std::to_string (static_cast<int> (e.getType())));
    }
    void messageEventArrived (const RNBO::MessageEvent& e) override
    {
        seen.push_back ("message " + std::to_string (e.getNumValue()));
    }
};

// The values of the parameter notices a side heard, in order.
struct HeardValues : RNBO::EventHandler
{
    std::vector<double> heard;
    void parameterEventArrived (const RNBO::ParameterEvent& e) override { heard.push_back (e.getValue()); }
};

class CoreObjectTest : public testing::Test
{
protected:
    CoreObjectTest() : core (twv_test::makeTestPatcher) {}

    TestPatcher& patcher() { return static_cast<TestPatcher&> (core.getPatcher()); }

    // Patch code talks to the engine while it runs the patch: do it from inside a load.
    void insidePatch (const std::function<void (RNBO::EngineInterface&, TestPatcher&)>& action)
    {
        patcher().duringLoad = [this, action] { action (core.getEngine(), patcher()); };
        core.loadPresetState (RNBO::PatcherState());
        patcher().duringLoad = nullptr;
        std::erase_if (patcher().log,
                       [] (const LoggedEvent& e) { return e.kind == LoggedEvent::PresetLoad; });
    }

    // One block of n samples through two in / four out channels; returns output channel 0.
    std::vector<float> run (RNBO::Index n, float input = 1.0f)
    {
        std::vector<float> in (n, input), out0 (n), out1 (n), out2 (n), out3 (n);
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {out0.data(), out1.data(), out2.data(), out3.data()};
        core.process (ins, 2, outs, 4, n);
        return out0;
    }

    // A restore that takes a while, as a loaded machine's does (a block meanwhile would find the patch held):
    // it says it began and on which thread it was carried out.
    void restoresTakeAWhile (std::atomic<bool>& loading, std::thread::id& loadedOn)
    {
        patcher().duringLoad = [&]
        {
            loadedOn = std::this_thread::get_id();
            loading.store (true);
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        };
    }

    RNBO::CoreObject core;
};

TEST_F (CoreObjectTest, InitialisesOnceAndKeepsStartupEventsForTheFirstBlock)
{
    EXPECT_EQ (patcher().initializeCount, 1);
    EXPECT_TRUE (patcher().log.empty());
    core.prepareToProcess (48000, 64);
    run (64);
    ASSERT_EQ (patcher().log.size(), 3u);
    EXPECT_EQ (patcher().log[0].id, TestPatcher::startupClockA);
    EXPECT_EQ (patcher().log[1].kind, LoggedEvent::Bang);
    EXPECT_EQ (patcher().log[2].id, TestPatcher::startupClockB);
}

TEST_F (CoreObjectTest, EqualTimesArriveInSchedulingOrderAcrossKinds)
{
    core.prepareToProcess (48000, 64);
    const RNBO::MillisecondTime t = core.getCurrentTime(); // the start-up events' time too
    core.setParameterValue (TestPatcher::gainIndex, 0.25, t);
    core.sendMessage (1, 7, 3.0, t);
    auto preset = std::make_shared<RNBO::PatcherState>();
    preset->getSubState ("Mode_Std").add ("value", 2.0);
    core.queuePresetState (preset, t);
    core.sendMessage (1, 8, RNBO::list{1.0, 2.0}, t);
    core.sendBangMessage (1, 9, t);
    run (64);

    std::vector<std::pair<LoggedEvent::Kind, int>> order;
    for (const auto& e : patcher().log)
        order.emplace_back (e.kind, e.id);
    const std::vector<std::pair<LoggedEvent::Kind, int>> expected{
        {LoggedEvent::Clock, TestPatcher::startupClockA},
        {LoggedEvent::Bang, TestPatcher::modeIndex},
        {LoggedEvent::Clock, TestPatcher::startupClockB},
        {LoggedEvent::Parameter, TestPatcher::gainIndex},
        {LoggedEvent::Number, 7},
        {LoggedEvent::PresetLoad, 0},
        {LoggedEvent::Parameter, TestPatcher::modeIndex}, // from inside the preset
        {LoggedEvent::List, 8},
        {LoggedEvent::BangMessage, 9},
    };
    EXPECT_EQ (order, expected);
}

TEST_F (CoreObjectTest, EventsLandAtTheirSampleOffsetInsideTheBlock)
{
    core.prepareToProcess (48000, 512);
    run (512); // start-up events out of the way; the engine is now 512 samples in
    patcher().log.clear();
    const RNBO::MillisecondTime start = core.getCurrentTime();
    EXPECT_NEAR (start, 512.0 / 48.0, 1e-9);
    // The engine's own clock for the next block's start (where ramps schedule their ends): an event due
    // exactly then belongs to the next block, at its first sample, not to the last sample of this one.
    const RNBO::MillisecondTime nextBlock = 1024 * 1000.0 / 48000.0;
    struct Case
    {
        RNBO::MillisecondTime time;
        int block; // 0: the block that runs next, 1: the one after
        RNBO::SampleIndex offset;
        bool gain = false; // a Gain change (of value k / 10) instead of a message
    };
    const Case cases[] = {
        {start + 2.5, 0, 120},        {start, 0, 0},         {start + 10.0, 0, 480},
        {nextBlock, 1, 0},            {start + 11.0, 1, 16}, {start + 2.5, 0, 120, true},
        {start + 10.0, 0, 480, true}, // two changes of one parameter inside one block: each at its own time
    };
    for (std::size_t k = 0; k < std::size (cases); ++k)
        if (cases[k].gain)
            core.setParameterValue (TestPatcher::gainIndex, static_cast<double> (k) / 10.0, cases[k].time);
        else
            core.sendMessage (1, static_cast<RNBO::MessageTag> (k), cases[k].time, cases[k].time);
    for (int block = 0; block < 2; ++block)
    {
        patcher().log.clear();
        run (512);
        // Messages by their tag, Gain changes by their value: the case each came from.
        std::vector<std::pair<int, RNBO::SampleIndex>> landed, expected;
        for (const auto& e : patcher().log)
            landed.emplace_back (e.kind == LoggedEvent::Parameter ? static_cast<int> (std::lround (e.value * 10.0)) : e.id,
                                 e.sampleOffset);
        for (std::size_t k = 0; k < std::size (cases); ++k)
            if (cases[k].block == block)
                expected.emplace_back (static_cast<int> (k), cases[k].offset);
        std::stable_sort (expected.begin(), expected.end(),
                          [&] (const auto& a, const auto& b) { return cases[a.first].time < cases[b.first].time; });
        EXPECT_EQ (landed, expected) << "block " << block; // in time order, not sending order
    }
}

TEST_F (CoreObjectTest, OutletValueArrivesAtTheSampleItWasSentFor)
{
    core.prepareToProcess (48000, 64);
    run (64);
    patcher().log.clear();
    for (const RNBO::SampleIndex offset : {0u, 1u, 37u, 63u})
    {
        insidePatch ([offset] (RNBO::EngineInterface& engine, TestPatcher& p)
                     { engine.sendOutlet (&p, 2, static_cast<double> (offset), offset); });
        run (64);
    }
    ASSERT_EQ (patcher().log.size(), 4u);
    for (const auto& e : patcher().log)
    {
        EXPECT_EQ (e.kind, LoggedEvent::Outlet);
        EXPECT_EQ (e.id, 2);
        EXPECT_EQ (e.sampleOffset, static_cast<RNBO::SampleIndex> (e.value));
    }
}

TEST_F (CoreObjectTest, ParameterChangeReachesThePatchAtTheNextProcess)
{
    core.prepareToProcess (48000, 32);
    run (32);
    core.setParameterValue (TestPatcher::gainIndex, 0.25);
    EXPECT_EQ (patcher().values[0], 0.5);
    EXPECT_EQ (core.getParameterValue (TestPatcher::gainIndex), 0.5);
    const auto out = run (32);
    EXPECT_EQ (patcher().values[0], 0.25);
    EXPECT_EQ (core.getParameterValue (TestPatcher::gainIndex), 0.25);
    EXPECT_FLOAT_EQ (out[0], 0.25f);
}

TEST_F (CoreObjectTest, InPlaceProcessingAndExtraOutputs)
{
    core.prepareToProcess (48000, 16);
    std::vector<float> a (16, 1.0f), b (16, 2.0f), extra (16, 9.0f);
    float* channels[] = {a.data(), b.data(), extra.data()};
    core.process (channels, 2, channels, 2, 16); // same arrays in and out
    EXPECT_FLOAT_EQ (a[5], 0.5f);
    EXPECT_FLOAT_EQ (b[5], 1.0f);
    // Five outputs on a four-output patch: the fifth is silent.
    std::vector<float> o[5];
    float* outs[5];
    for (int c = 0; c < 5; ++c)
    {
        o[c].assign (16, 7.0f);
        outs[c] = o[c].data();
    }
    const float* ins[] = {a.data()};
    core.process (ins, 1, outs, 5, 16);
    EXPECT_FLOAT_EQ (o[1][0], 0.0f); // missing second input reads as silence
    EXPECT_FLOAT_EQ (o[3][0], 0.75f);
    EXPECT_FLOAT_EQ (o[4][0], 0.0f);
}

// The plug-in slices a host's blocks to the prepared size; a longer one breaks that promise and comes out
// silent without moving the clock or delivering what waits, which the next block of the prepared size gets.
TEST_F (CoreObjectTest, ABlockLongerThanPreparedComesOutSilentAndMovesNothing)
{
    core.prepareToProcess (48000, 64);
    run (64); // start-up events out of the way
    patcher().log.clear();
    const auto before = core.getCurrentTime();
    core.sendMessage (1, 7, 3.0, before);
    EXPECT_EQ (run (200), std::vector<float> (200, 0.0f));
    EXPECT_EQ (core.getCurrentTime(), before);
    EXPECT_TRUE (patcher().log.empty());

    EXPECT_EQ (run (64), std::vector<float> (64, 0.5f));
    EXPECT_NEAR (core.getCurrentTime() - before, 64.0 / 48.0, 1e-9);
    ASSERT_EQ (patcher().log.size(), 1u);
    EXPECT_EQ (patcher().log[0].kind, LoggedEvent::Number);
}

// A rest is a block of silence nobody hears: the events due fall in it at the sample offsets a processed
// block gives them and the time moves on alike, in prepared pieces; a patcher that cannot rest is
// processed on silence instead, whatever the last block held.
TEST_F (CoreObjectTest, ARestDeliversTheEventsDueAndMovesTheTimeOnAsABlockDoes)
{
    for (const bool canRest : {false, true})
    {
        RNBO::CoreObject resting (twv_test::makeTestPatcher);
        auto& p = static_cast<TestPatcher&> (resting.getPatcher());
        p.canRest = canRest;
        resting.prepareToProcess (48000, 64);
        std::vector<float> in (64, 1.0f), out (64);
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {out.data(), out.data(), out.data(), out.data()};
        resting.process (ins, 2, outs, 4, 64); // start-up events out of the way; input 1 in the buffers
        p.log.clear();
        const int processed = p.processCalls;
        const RNBO::MillisecondTime start = resting.getCurrentTime();
        resting.sendMessage (1, 7, 0.0, start + 0.5);  // first piece, sample 24
        resting.sendMessage (1, 8, 0.0, start + 2.0);  // second piece, sample 32
        resting.sendMessage (1, 9, 0.0, start + 10.0); // after the rest
        // Rests come, like blocks, in pieces of at most the prepared size; a longer one moves nothing.
        resting.rest (65);
        EXPECT_EQ (resting.getCurrentTime(), start) << canRest;
        for (const std::size_t piece : {64, 64, 64, 8})
            resting.rest (piece);

        EXPECT_NEAR (resting.getCurrentTime() - start, 200.0 / 48.0, 1e-9) << canRest;
        std::vector<std::pair<int, RNBO::SampleIndex>> landed;
        for (const auto& e : p.log)
            landed.emplace_back (e.id, e.sampleOffset);
        EXPECT_EQ (landed, (std::vector<std::pair<int, RNBO::SampleIndex>>{{7, 24}, {8, 32}})) << canRest;
        EXPECT_EQ (p.restCalls, canRest ? 4 : 0);
        EXPECT_EQ (p.processCalls - processed, canRest ? 0 : 4);
        EXPECT_EQ (p.blockSize, 8u) << canRest; // 64 + 64 + 64 + 8
        if (!canRest)
            EXPECT_EQ (p.lastInput, 0.0);
    }
}

TEST_F (CoreObjectTest, UnpreparedCoreOutputsSilence)
{
    const auto out = run (32);
    EXPECT_FLOAT_EQ (out[0], 0.0f);
    EXPECT_TRUE (patcher().log.empty());
}

// A patch that throws while preparing does not take the host down: the core renders silence until a
// later prepare succeeds.
TEST_F (CoreObjectTest, APrepareThatThrowsLeavesACoreThatRendersSilence)
{
    core.prepareToProcess (48000, 64);
    patcher().throwInPrepare = true;
    EXPECT_NO_THROW (core.prepareToProcess (44100, 128));
    EXPECT_EQ (run (64), std::vector<float> (64, 0.0f));
    patcher().throwInPrepare = false;
    core.prepareToProcess (44100, 128);
    EXPECT_EQ (run (64), std::vector<float> (64, 0.5f));
}

TEST_F (CoreObjectTest, ClockEventsCanBeFlushed)
{
    core.prepareToProcess (48000, 64);
    run (64);
    patcher().log.clear();
    insidePatch (
        [] (RNBO::EngineInterface& engine, TestPatcher& p)
        {
            const auto t = engine.getCurrentTime();
            engine.scheduleClockEventWithValue (&p, 5, t + 1.0, 1.0);
            engine.scheduleClockEventWithValue (&p, 5, t + 0.5, 2.0);
            engine.scheduleClockEvent (&p, 6, t + 0.5);
            engine.flushClockEventsWithValue (&p, 5, 1.0, false);
        });
    run (64);
    ASSERT_EQ (patcher().log.size(), 2u);
    EXPECT_EQ (patcher().log[0].value, 2.0);
    EXPECT_EQ (patcher().log[1].id, 6);

    insidePatch (
        [] (RNBO::EngineInterface& engine, TestPatcher& p)
        {
            engine.scheduleClockEvent (&p, 7, engine.getCurrentTime() + 0.2);
            engine.scheduleClockEvent (&p, 7, engine.getCurrentTime() + 0.1);
            engine.flushClockEvents (&p, 7, true); // delivered now, earliest first, instead of dropped
        });
    ASSERT_EQ (patcher().log.size(), 4u);
    EXPECT_EQ (patcher().log[2].id, 7);
    EXPECT_LT (patcher().log[2].time, patcher().log[3].time);
    run (64);
    EXPECT_EQ (patcher().log.size(), 4u);
}

TEST_F (CoreObjectTest, SynchronousPresetLoadQueuesItsEventsForEveryInterface)
{
    RecordingHandler host, editor;
    auto hostSide = core.openParameterInterface (RNBO::ParameterEventInterface::Host, &host);
    auto editorSide = core.openParameterInterface (RNBO::ParameterEventInterface::Asynchronous, &editor);

    RNBO::PatcherState preset;
    preset.getSubState ("Gain").add ("value", 0.75);
    core.loadPresetState (preset);
    EXPECT_EQ (patcher().values[0], 0.75);
    EXPECT_EQ (core.getParameterValue (TestPatcher::gainIndex), 0.75);
    EXPECT_EQ (host.pendingCalls, 0); // the runtime tells nobody by itself: the owner polls
    EXPECT_TRUE (hostSide->hasPendingEvents());
    hostSide->pollEvents();
    EXPECT_EQ (host.pendingCalls, 1);
    hostSide->drainEvents();
    EXPECT_FALSE (hostSide->hasPendingEvents());
    hostSide->pollEvents();
    EXPECT_EQ (host.pendingCalls, 1);
    const std::vector<std::string> expected{"preset 3", "param 0=0.750000", "preset 4"};
    EXPECT_EQ (host.seen, expected);

    // A change set through one side comes back to the others only; a touched preset is reported.
    core.prepareToProcess (48000, 16);
    run (16);
    editorSide->drainEvents();
    editor.seen.clear();
    host.seen.clear();
    hostSide->setParameterValue (TestPatcher::gainIndex, 0.1);
    run (16);
    hostSide->drainEvents();
    editorSide->drainEvents();
    EXPECT_EQ (host.seen, (std::vector<std::string>{"preset 2"}));
    EXPECT_EQ (editor.seen, (std::vector<std::string>{"preset 2", "param 0=0.100000"}));
}

TEST_F (CoreObjectTest, SavedPresetRestoresTheSameValues)
{
    core.loadPresetState (
        RNBO::presetToPatcherState (std::string (R"({"Gain": {"value": 0.2}, "Mode_Std": {"value": 3}})")));
    const auto saved = core.savePresetState();
    ASSERT_NE (saved, nullptr);
    core.loadPresetState (RNBO::presetToPatcherState (std::string (R"({"Gain": {"value": 0.9}})")));
    EXPECT_EQ (patcher().values[0], 0.9);
    core.loadPresetState (*saved);
    EXPECT_EQ (patcher().values[0], 0.2);
    EXPECT_EQ (patcher().values[1], 3.0);
    EXPECT_EQ (saved->getString ("__presetid"), "test");
}

// Where the audio thread stands when a state is restored: the restore applies before it returns.
struct AudioSituation
{
    const char* name;
    bool prepared;
    int blocksBefore;
};

class RestoreWithoutRunningAudio : public CoreObjectTest, public testing::WithParamInterface<AudioSituation>
{
};

TEST_P (RestoreWithoutRunningAudio, AppliesBeforeReturning)
{
    if (GetParam().prepared)
        core.prepareToProcess (48000, 64);
    for (int b = 0; b < GetParam().blocksBefore; ++b)
        run (64);
    core.loadPresetState (RNBO::presetToPatcherState (std::string (R"({"Gain": {"value": 0.25}})")));
    EXPECT_EQ (patcher().values[0], 0.25);
    EXPECT_EQ (core.savePresetState()->getSubState ("Gain").getFloat ("value"), 0.25);
}

INSTANTIATE_TEST_SUITE_P (Situations, RestoreWithoutRunningAudio,
                          testing::Values (AudioSituation{"NeverPrepared", false, 0},
                                           AudioSituation{"PreparedNoBlocks", true, 0},
                                           AudioSituation{"StoppedAfterBlocks", true, 3}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (CoreObjectTest, SaveAndRestoreWhileAudioRunsCostNoBlock)
{
    core.prepareToProcess (48000, 64);
    run (64);
    // A host's audio thread runs blocks back to back while this thread saves and restores.
    std::atomic<bool> stop{false};
    std::atomic<int> silentBlocks{0}, blocks{0};
    std::thread audio (
        [&]
        {
            while (!stop.load())
            {
                const auto out = run (64);
                blocks.fetch_add (1);
                if (out[0] == 0.0f)
                    silentBlocks.fetch_add (1);
            }
        });
    const double gains[] = {0.25, 0.75};
    int mismatches = 0;
    for (int k = 0; k < 200; ++k)
    {
        RNBO::PatcherState preset;
        preset.getSubState ("Gain").add ("value", gains[k % 2]);
        core.loadPresetState (preset);
        // The restore has taken effect when the call returns: the next save sees it.
        if (core.savePresetState()->getSubState ("Gain").getFloat ("value") != gains[k % 2])
            ++mismatches;
    }
    stop.store (true);
    audio.join();
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (silentBlocks.load(), 0) << "of " << blocks.load() << " blocks";
    EXPECT_GT (blocks.load(), 0);
}

// Audio that stopped and starts again just as a restore is made: the restore must be carried out at the
// first block's boundary, not by the requester while that block comes (it would be silent). Here the host
// paused long enough for a save to carry itself out, then a restore is made, and then the audio thread's
// next block comes. Long blocks keep every wait in this test far above a loaded machine's scheduling delays.
TEST_F (CoreObjectTest, ARestoreMadeAsAudioStartsAgainIsCarriedOutByItsFirstBlock)
{
    constexpr RNBO::Index block = 9600; // 200 ms at 48 kHz
    core.prepareToProcess (48000, block);
    run (block);
    core.savePresetState(); // no block comes: it waits, then carries itself out

    std::atomic<bool> loading{false};
    std::thread::id loadedOn;
    restoresTakeAWhile (loading, loadedOn);
    std::thread host ([this] { core.loadPresetState (RNBO::presetToPatcherState (std::string (R"({"Gain": {"value": 0.25}})"))); });
    while (!core.hasWaitingWork() && !loading.load())
        std::this_thread::yield();
    const auto out = run (block);
    host.join();
    patcher().duringLoad = nullptr;
    EXPECT_EQ (loadedOn, std::this_thread::get_id()) << "the requester carried the restore out itself";
    EXPECT_FLOAT_EQ (out[0], 0.25f) << "the first block after the pause";
}

// A save or restore that no block will answer, after what came before it. Prepared blocks of 4.8 s: a call
// that waited for a block (a grace of two blocks, a patience of eight) would take ten seconds or more, so a
// call that is not done within two seconds waited. It is then answered by a block, so the test ends.
struct NoBlockComing
{
    const char* name;
    int blocksBefore;    // blocks of 64 before the host stops
    bool hostStopped;    // the host says so (VST3's setProcessing (false) or setActive (false))
    bool preparedAgain;  // a prepare after the blocks
    int callsBefore;     // state calls before the one that counts
};

class StateCallWithNoBlockComing : public CoreObjectTest, public testing::WithParamInterface<NoBlockComing>
{
};

TEST_P (StateCallWithNoBlockComing, IsCarriedOutWithoutWaitingForOne)
{
    constexpr RNBO::Index block = 230400;
    const auto& situation = GetParam();
    core.prepareToProcess (48000, block);
    for (int b = 0; b < situation.blocksBefore; ++b)
        run (64);
    if (situation.hostStopped)
        core.audioStopped();
    if (situation.preparedAgain)
        core.prepareToProcess (48000, block);
    const auto gain = [] (double g)
    {
        RNBO::PatcherState preset;
        preset.getSubState ("Gain").add ("value", g);
        return preset;
    };
    for (int c = 0; c < situation.callsBefore; ++c)
        core.loadPresetState (gain (0.125));

    double saved = 0.0;
    const bool waited = twv_test::waitedForABlock (
        [&]
        {
            core.loadPresetState (gain (0.25));
            saved = core.savePresetState()->getSubState ("Gain").getFloat ("value");
        },
        [this] { run (64); });
    EXPECT_FALSE (waited) << "the call waited for a block that was not coming";
    EXPECT_EQ (patcher().values[0], 0.25);
    EXPECT_EQ (saved, 0.25);
}

INSTANTIATE_TEST_SUITE_P (Situations, StateCallWithNoBlockComing,
                          testing::Values (NoBlockComing{"FirstCallAfterAPrepare", 0, false, false, 0},
                                           NoBlockComing{"LaterCallAfterAPrepare", 0, false, false, 2},
                                           NoBlockComing{"FirstCallAfterTheHostStopped", 3, true, false, 0},
                                           NoBlockComing{"LaterCallAfterTheHostStopped", 3, true, false, 2},
                                           NoBlockComing{"PreparedAgainAfterBlocks", 3, false, true, 0}),
                          [] (const auto& info) { return std::string (info.param.name); });

// Audio that stopped without a word and has been quiet for longer than the patience (250 ms at 64): a call
// is carried out at once, never posted to an audio thread that is not coming.
TEST_F (CoreObjectTest, ACallAfterTheAudioHasBeenQuietForThePatienceIsNotPostedToIt)
{
    core.prepareToProcess (48000, 64);
    for (int b = 0; b < 3; ++b)
        run (64);
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    std::atomic<bool> done{false}, sawPosted{false};
    std::thread watcher (
        [&]
        {
            while (!done.load())
                if (core.hasWaitingWork())
                    sawPosted.store (true);
        });
    core.loadPresetState (RNBO::presetToPatcherState (std::string (R"({"Gain": {"value": 0.25}})")));
    done.store (true);
    watcher.join();
    EXPECT_FALSE (sawPosted.load()) << "the call was posted for a block after the audio had gone quiet";
    EXPECT_EQ (patcher().values[0], 0.25);
}

// Audio that starts while a restore comes, during its first block or just after it: the requester does not
// take the patch between two blocks of running audio (the restore takes a while, as on a loaded machine, so
// a block meanwhile would be silent); the next block carries the restore out. Blocks of 200 ms keep the
// patience (1.6 s) far above a loaded machine's scheduling delays.
class AudioStartingAsARestoreComes : public CoreObjectTest, public testing::WithParamInterface<bool>
{
};

TEST_P (AudioStartingAsARestoreComes, NoBlockIsSilentAndABlockCarriesItOut)
{
    constexpr RNBO::Index block = 9600;
    const bool duringFirstBlock = GetParam();
    core.prepareToProcess (48000, block);
    core.audioStopped(); // as after a host's priming, or its stop

    std::atomic<bool> loading{false};
    std::thread::id loadedOn;
    restoresTakeAWhile (loading, loadedOn);
    auto restore = [this]
    { core.loadPresetState (RNBO::presetToPatcherState (std::string (R"({"Gain": {"value": 0.25}})"))); };
    std::thread host;
    if (duringFirstBlock)
        patcher().duringProcess = [&]
        {
            if (host.joinable())
                return;
            host = std::thread (restore);
            // The requester finds the patch held by this block and hands the restore to a later one.
            while (!core.hasWaitingWork() && !loading.load())
                std::this_thread::yield();
        };
    const auto first = run (block);
    if (!duringFirstBlock)
        host = std::thread (restore);
    while (!core.hasWaitingWork() && !loading.load())
        std::this_thread::yield();
    // Room for a requester that would take the patch between blocks to do so.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    const auto second = run (block);
    host.join();
    patcher().duringLoad = nullptr;
    patcher().duringProcess = nullptr;
    EXPECT_FLOAT_EQ (first[0], 0.5f);
    EXPECT_FLOAT_EQ (second[0], 0.25f) << "the second block of the audio";
    EXPECT_EQ (loadedOn, std::this_thread::get_id()) << "the requester took the patch between two blocks";
}

INSTANTIATE_TEST_SUITE_P (Moments, AudioStartingAsARestoreComes, testing::Bool(),
                          [] (const auto& info)
                          { return info.param ? "DuringItsFirstBlock" : "JustAfterItsFirstBlock"; });

TEST_F (CoreObjectTest, SavedStateIsTheStateAtOneBlockBoundary)
{
    core.prepareToProcess (48000, 64);
    run (64);
    // Both changes are due inside the next block: a save before it sees neither, after it both.
    const auto t = core.getCurrentTime();
    core.setParameterValue (TestPatcher::gainIndex, 0.1, t + 0.2);
    core.setParameterValue (TestPatcher::modeIndex, 3, t + 0.5);
    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            while (!stop.load())
                run (64);
        });
    const auto saved = core.savePresetState();
    stop.store (true);
    audio.join();
    const double gain = saved->getSubState ("Gain").getFloat ("value");
    const double mode = saved->getSubState ("Mode_Std").getFloat ("value");
    EXPECT_TRUE ((gain == 0.5 && mode == 1.0) || (gain == 0.1 && mode == 3.0)) << gain << ", " << mode;
}

TEST_F (CoreObjectTest, BlockMeetingAnExclusiveHoldIsSilentNotBlocked)
{
    core.prepareToProcess (48000, 64);
    // No blocks run yet, so this restore takes the patch itself; a block meanwhile gives up at once.
    std::vector<float> during;
    patcher().duringLoad = [this, &during]
    {
        std::thread audio ([this, &during] { during = run (64); });
        audio.join();
    };
    core.loadPresetState (RNBO::presetToPatcherState (std::string ("{}")));
    patcher().duringLoad = nullptr;
    ASSERT_EQ (during.size(), 64u);
    EXPECT_FLOAT_EQ (during[0], 0.0f);
    EXPECT_FLOAT_EQ (run (64)[0], 0.5f); // given back: processing resumes
}

// Two threads set one parameter through one side at the same moment, as the page (message thread) and the
// host's automation (audio thread) may. Whichever is the later act plays, and the side still hears the
// patch's next act on that parameter and saves it: neither change leaves the side waiting for a change
// that is not coming.
TEST_F (CoreObjectTest, TwoThreadsSettingOneParameterThroughOneSideLeaveNothingStuck)
{
    struct LastValue : RNBO::EventHandler
    {
        double value = -1.0;
        void parameterEventArrived (const RNBO::ParameterEvent& e) override { value = e.getValue(); }
    } heard;
    auto side = core.openParameterInterface (RNBO::ParameterEventInterface::Host, &heard);
    core.prepareToProcess (48000, 16);
    for (int round = 0; round < 5000; ++round)
    {
        const double page = round % 2 == 0 ? 0.2 : 0.3;
        const double automated = round % 2 == 0 ? 0.6 : 0.7;
        std::atomic<int> ready{0};
        std::thread automation (
            [&]
            {
                ++ready;
                while (ready.load() < 2)
                {
                }
                side->setParameterValue (TestPatcher::gainIndex, automated);
            });
        ++ready;
        while (ready.load() < 2)
        {
        }
        side->setParameterValue (TestPatcher::gainIndex, page);
        automation.join();
        run (16);
        const double plays = patcher().values[TestPatcher::gainIndex];
        ASSERT_TRUE (plays == page || plays == automated) << "round " << round << ": " << plays;

        const double own = round % 2 == 0 ? 0.9 : 0.95; // the patch's own act, from no side
        core.setParameterValue (TestPatcher::gainIndex, own);
        run (16);
        side->drainEvents();
        ASSERT_EQ (heard.value, own) << "round " << round;
        if (round % 2500 == 2499)
            ASSERT_EQ (side->savePresetState()->getSubState ("Gain").getFloat ("value"), own) << "round " << round;
    }
}

// A side hears the notices the patch makes once its own latest change of the parameter has reached the
// patch, and none made before: here a change from no side that is one place older than the side's own.
TEST_F (CoreObjectTest, ASideHearsNoticesFromItsLatestChangeOnAndNoneOlder)
{
    HeardValues side;
    auto sideInterface = core.openParameterInterface (RNBO::ParameterEventInterface::Host, &side);
    core.prepareToProcess (48000, 16);
    run (16);
    sideInterface->drainEvents();
    side.heard.clear();
    patcher().reportsGain = true;

    sideInterface->setParameterValue (TestPatcher::gainIndex, 0.3);
    run (16);
    sideInterface->drainEvents();
    EXPECT_EQ (side.heard, std::vector<double> ({0.3})); // the patch's report after the change

    side.heard.clear();
    core.setParameterValue (TestPatcher::gainIndex, 0.8);
    sideInterface->setParameterValue (TestPatcher::gainIndex, 0.4);
    run (16);
    sideInterface->drainEvents();
    EXPECT_EQ (side.heard, std::vector<double> ({0.4})); // 0.8's notice is older than the side's change
}

// A side that does not drain for a long while (its message thread held up) while the host moves a
// parameter block after block finds its queue full: it still ends on the value the patch ended on, the
// host's last, and the core counts what its queues dropped (the adapter logs that).
TEST_F (CoreObjectTest, ASideWhoseQueueOverflowedEndsOnTheHostsLastValue)
{
    RecordingHandler host, editor;
    auto hostSide = core.openParameterInterface (RNBO::ParameterEventInterface::Host, &host);
    auto editorSide = core.openParameterInterface (RNBO::ParameterEventInterface::Asynchronous, &editor);
    core.prepareToProcess (48000, 16);
    run (16);
    editorSide->drainEvents();
    core.takeDroppedEvents();
    editor.seen.clear();

    constexpr int changes = 5000; // more than a side's queue holds (4,096 events)
    for (int i = 1; i <= changes; ++i)
    {
        hostSide->setParameterValue (TestPatcher::gainIndex, i / (changes + 1.0));
        run (16);
    }
    hostSide->setParameterValue (TestPatcher::gainIndex, 0.75);
    run (16);
    EXPECT_GT (core.takeDroppedEvents(), 0u);
    EXPECT_EQ (core.takeDroppedEvents(), 0u); // counted once
    editorSide->drainEvents();
    ASSERT_FALSE (editor.seen.empty());
    EXPECT_EQ (editor.seen.back(), "param 0=0.750000");
    EXPECT_EQ (patcher().values[TestPatcher::gainIndex], 0.75);
}

// The patch reports its gain after every block until a side's queue is full (no drain meanwhile), leaving
// `free` places in it (-1: one notice found it full); returns how many it takes, probed the same way on a
// core of its own.
int fillSideQueue (TestPatcher& patch, const std::function<void()>& block, int free)
{
    static const int capacity = []
    {
        RNBO::CoreObject probe (twv_test::makeQuietTestPatcher);
        RecordingHandler ignored;
        auto side = probe.openParameterInterface (RNBO::ParameterEventInterface::Asynchronous, &ignored);
        probe.prepareToProcess (48000, 16);
        static_cast<TestPatcher&> (probe.getPatcher()).reportsGain = true;
        std::vector<float> in (16), out (16);
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {out.data(), out.data(), out.data(), out.data()};
        probe.takeDroppedEvents();
        for (int n = 0;; ++n)
        {
            probe.process (ins, 2, outs, 4, 16);
            if (probe.takeDroppedEvents() > 0)
                return n;
        }
    }();
    patch.reportsGain = true;
    for (int n = 0; n < capacity - free; ++n)
        block();
    patch.reportsGain = false;
    return capacity;
}

// A side's queue overflowed, and the drain that makes good its missed notices runs while the patch applies
// the side's own next change (after the change took its place, before the patch reported the new value).
// The side must not be handed the value from before its change as if it were the change's own: that would
// set it back, and the patch never echoes a side's own change to correct it.
TEST_F (CoreObjectTest, AMissedNoticeIsHandedOverWithTheActItsValueCameFrom)
{
    HeardValues heard;
    auto side = core.openParameterInterface (RNBO::ParameterEventInterface::Host, &heard);
    core.prepareToProcess (48000, 16);
    core.setParameterValue (TestPatcher::gainIndex, 0.4);
    run (16);
    fillSideQueue (patcher(), [this] { run (16); }, -1); // one notice more than it holds
    ASSERT_GT (core.takeDroppedEvents(), 0u);

    side->setParameterValue (TestPatcher::gainIndex, 0.75);
    heard.heard.clear();
    patcher().beforeReport = [&] { side->drainEvents(); };
    run (16);
    patcher().beforeReport = nullptr;
    side->drainEvents();
    EXPECT_EQ (patcher().values[TestPatcher::gainIndex], 0.75);
    for (const double value : heard.heard)
        EXPECT_EQ (value, 0.75) << "the side was handed a value from before its own change";
}

// A preset's begin and end reach a side as a pair, with the preset's values between them, whatever room its
// queue has left and whenever the side drains: a side told a preset began and never that it ended would pass
// the patch's notices over the parameters its user is moving, and a value handed over outside its preset's
// pair is taken for a change of the patch's own.
struct PresetRoom
{
    const char* name;
    int room;               // places left in the side's queue when the first preset begins
    int presets;            // loaded one after the other with no drain between
    bool drainWhileApplied; // the side drains (emptying its queue) while the preset is applied
};

class PresetPairs : public CoreObjectTest, public testing::WithParamInterface<PresetRoom>
{
};

TEST_P (PresetPairs, ReachASideInOrderWithTheirValuesBetween)
{
    const auto& row = GetParam();
    struct Recorder : RecordingHandler
    {
        std::function<void()> onParameter;
        void parameterEventArrived (const RNBO::ParameterEvent& e) override
        {
            RecordingHandler::parameterEventArrived (e);
            if (onParameter)
                onParameter();
        }
    } editor;
    // The fill's notices hold another Gain than any preset's.
    core.prepareToProcess (48000, 16);
    core.setParameterValue (TestPatcher::gainIndex, 0.05);
    run (16);
    auto side = core.openParameterInterface (RNBO::ParameterEventInterface::Asynchronous, &editor);
    const int capacity = fillSideQueue (patcher(), [this] { run (16); }, row.room);

    std::vector<std::vector<std::string>> values; // by preset, the notices it makes
    for (int p = 0; p < row.presets; ++p)
    {
        const double gain = 0.25 + 0.5 * p;
        const int mode = 2 + p;
        values.push_back ({"param 0=" + std::to_string (gain), "param 1=" + std::to_string (static_cast<double> (mode))});
        const auto preset = RNBO::presetToPatcherState (
            "{\"Gain\":{\"value\":" + std::to_string (gain) + "},\"Mode_Std\":{\"value\":" + std::to_string (mode) + "}}");
        if (!row.drainWhileApplied)
        {
            core.loadPresetState (preset);
            continue;
        }
        // The preset waits (in the patch, after its begin) until the side's drain has made room in its queue,
        // and the drain goes on once the preset is applied.
        std::atomic<bool> applying{false}, roomMade{false}, applied{false};
        patcher().duringLoad = [&]
        {
            applying.store (true);
            while (!roomMade.load())
                std::this_thread::yield();
        };
        core.queuePresetState (std::make_shared<RNBO::PatcherState> (preset));
        std::thread audio (
            [&]
            {
                run (16);
                applied.store (true);
            });
        while (!applying.load())
            std::this_thread::yield();
        int received = 0;
        editor.onParameter = [&]
        {
            if (++received != capacity / 2)
                return;
            roomMade.store (true);
            while (!applied.load())
                std::this_thread::yield();
        };
        side->drainEvents();
        audio.join();
        editor.onParameter = nullptr;
        patcher().duringLoad = nullptr;
    }
    side->drainEvents();
    side->drainEvents();

    bool inside = false;
    int pairs = 0;
    for (std::size_t k = 0; k < editor.seen.size(); ++k)
    {
        const auto& seen = editor.seen[k];
        if (seen == "preset 3")
        {
            EXPECT_FALSE (inside) << "a begin inside a preset, event " << k;
            inside = true;
        }
        else if (seen == "preset 4")
        {
            EXPECT_TRUE (inside) << "an end outside a preset, event " << k;
            inside = false;
            ++pairs;
        }
        for (const auto& preset : values)
            if (std::find (preset.begin(), preset.end(), seen) != preset.end())
            {
                EXPECT_TRUE (inside) << seen << " outside its preset, event " << k;
            }
    }
    EXPECT_FALSE (inside) << "left inside a preset";
    EXPECT_GE (pairs, 1);
    for (const auto& preset : values)
        for (const auto& value : preset)
            EXPECT_NE (std::find (editor.seen.begin(), editor.seen.end(), value), editor.seen.end()) << value;
}

INSTANTIATE_TEST_SUITE_P (
    Rooms, PresetPairs,
    testing::Values (PresetRoom{"NoRoom", 0, 1, false}, PresetRoom{"RoomForTheBegin", 1, 1, false},
                     PresetRoom{"RoomForAllButTheEnd", 3, 1, false}, PresetRoom{"RoomForAll", 4, 1, false},
                     PresetRoom{"NoRoomAndADrainWhileApplied", 0, 1, true},
                     PresetRoom{"TwoPresetsTheFirstsEndAndTheSecondsBeginLost", 3, 2, false}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (CoreObjectTest, FiveThousandMessagesFromOneThreadWithNoBlockAllArrive)
{
    core.prepareToProcess (48000, 64);
    run (64);
    patcher().log.clear();
    core.takeDroppedEvents();
    constexpr int messages = 5000;
    for (int k = 0; k < messages; ++k)
        core.sendMessage (1, 7, k);
    EXPECT_EQ (core.takeDroppedEvents(), 0u);
    run (64);
    std::vector<double> arrived;
    for (const auto& e : patcher().log)
        if (e.kind == LoggedEvent::Number)
            arrived.push_back (e.value);
    ASSERT_EQ (arrived.size(), static_cast<std::size_t> (messages));
    for (int k = 0; k < messages; ++k)
        ASSERT_EQ (arrived[static_cast<std::size_t> (k)], k);
}

} // namespace

