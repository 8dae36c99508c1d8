/*
 * Drives SettingsStore, the STORE patcher, through start-up, Style and Mod changes and message
 * traffic. It checks the three ramped signal outputs and the values pushed to the top patcher and
 * the output section. ClockEngine queues clock events and delivers them in time order block by
 * block, so start-up and ramp-end events run at the times the store asks for. StoreFixture repeats
 * the top patcher's start-up sequence and records every output sample. Further tests cover
 * SegmentRamp with non-finite lengths, presets, tag names, and the order in which sphere and
 * contour selections reach their destinations.
 */
#include "patch/output/LimiterInlets.h"
#include "patch/store/Store.h"
#include "platform/rnbo/RNBO_PatcherState.h"
#include "tests/patch/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace RNBO
{
namespace
{

using test::EventLog;

// Keeps the clock events it is given and delivers them in time order, FIFO for equal times.
class ClockEngine : public test::FakeEngine
{
public:
    // One queued clock event, with a value of 0 when it is scheduled without one.
    struct Scheduled
    {
        EventTarget* target;
        ClockId id;
        MillisecondTime time;
        ParameterValue value;
    };

    // Each event goes both into pending, which delivery drains, and into history, which keeps
    // every event ever scheduled.
    void scheduleClockEvent (EventTarget* target, ClockId id, MillisecondTime time) override
    {
        pending.push_back ({target, id, time, 0.0});
        history.push_back (pending.back());
    }
    void scheduleClockEventWithValue (EventTarget* target, ClockId id, MillisecondTime time,
                                      ParameterValue value) override
    {
        pending.push_back ({target, id, time, value});
        history.push_back (pending.back());
    }

    // Delivers every event before `until`.
    void deliverBefore (MillisecondTime until)
    {
        for (;;)
        {
            // std::min_element returns the first of equal minima, so events with the same time
            // come out in the order they were scheduled.
            auto next = std::min_element (pending.begin(), pending.end(),
                                          [] (const auto& a, const auto& b) { return a.time < b.time; });
            // The bound is exclusive: an event exactly at `until` waits for the next call.
            if (next == pending.end() || !(next->time < until))
                return;
            // Copied and erased before delivery. The target may schedule new events, and those are
            // picked up in the same loop if they fall before `until`.
            const Scheduled e = *next;
            pending.erase (next);
            e.target->processClockEvent (e.time, e.id, true, e.value);
        }
    }

    std::vector<Scheduled> pending, history;
};

// Keeps only the time and the last style gain the store set on the top patcher.
class StandInTop : public StoreParent
{
public:
    MillisecondTime getCurrentTime() const override { return time; }
    void syncTime (MillisecondTime t) override { time = t; }
    void setStyleGain (double gain) override { styleGain = gain; }

    MillisecondTime time = 0.0;
    double styleGain = 1.0;
};

// OUT with the real limiter list inlets behind its settings inlet.
class StandInOut : public StoreOutputSection
{
public:
    MillisecondTime getCurrentTime() const override { return time; }
    void syncTime (MillisecondTime t) override { time = t; }
    void setStyleGainPair (double gain) override { styleGain = {gain, gain}; }
    // The first value, or 0 for an empty list, goes to both channels. Each call is counted, so
    // tests can tell whether a gain box sent at all.
    void setFixedGains (const list& values) override
    {
        ++fixedGainSends;
        fixedGain[1] = values.empty() ? 0.0 : values[0];
        fixedGain[0] = fixedGain[1];
    }
    // Settings lists reach both real limiter inlets, the mode inlet first, so the mode and mute
    // state come from the patch code.
    void receiveLimiterSettings (const list& values) override
    {
        modeInlet.receiveSettingsList (values);
        settingsInlet.receiveList (values);
    }
    void receiveStyleList (const list& values) override { styleLists.push_back (test::values (values)); }

    MillisecondTime time = 0.0;
    std::array<double, 2> styleGain{1.0, 1.0};
    std::array<double, 2> fixedGain{1.0, 1.0};
    int fixedGainSends = 0;
    LimiterModeState limiterMode;
    // Starts muted, so a false here shows that a settings list unmuted the limiter.
    bool limMuted = true;
    LimiterModeInlet modeInlet{limiterMode, limMuted};
    LimiterSettings limiterSettings;
    LimiterSettingsInlet settingsInlet{limiterSettings};
    std::vector<std::vector<double>> styleLists;
};

constexpr double rate = 48000.0;
constexpr Index blockSize = 64;
// 1000 × 64 / 48000 ≈ 1.333 ms per block.
constexpr double blockMs = 1000.0 * blockSize / rate;
constexpr int rampSamples = 2400; // 50 ms at 48 kHz

// STORE started as the top patcher starts it: initialise, set up, prepare, the two start-up events,
// the selection of the Style ranges, then Mod and Style. Every output sample is kept.
struct StoreFixture
{
    ClockEngine engine;
    StandInTop top;
    StandInOut out;
    SettingsStore store;
    std::array<std::vector<double>, 3> signal;
    // Each output buffer is refilled with -1 only once. Samples the store never writes therefore
    // keep showing -1.
    std::array<std::vector<double>, 3> block;
    // How many of the three output buffers are passed to process. Fewer leaves the rest unwritten.
    Index outputsGiven = 3;

    StoreFixture()
    {
        for (auto& b : block)
            b.assign (blockSize, -1.0);
        store.setEngineAndPatcher (&engine, nullptr);
        StoreRoutes routes;
        routes.top = &top;
        routes.out = &out;
        store.connect (routes);
        store.initialize();
        store.setupObjects();
        // The store's clock is synced to the engine before the start-up events are scheduled, so
        // they are timed from the engine's current time.
        store.prepareToProcess (rate, blockSize, true);
        store.syncTime (engine.now);
        store.scheduleStartupEvents();
    }

    // Maps Style −50..50 onto 0..1 and clamps. For example, 0 gives 0.5 and −50 gives 0.
    static double normalised (double style) { return std::clamp ((style + 50.0) / 100.0, 0.0, 1.0); }

    void startUp (double style, double mod)
    {
        // Delivers the start-up events that fall in the first block without advancing the engine's
        // time.
        engine.deliverBefore (engine.now + blockMs);
        for (auto* t : store.styleRangeStores())
        {
            store.syncTime (top.time);
            // Box 0 of each Style range store is selected at the top patcher's time, before Mod
            // and Style are set.
            t->selectBox (0.0);
        }
        store.setModFactor (mod, top.time);
        setStyle (style);
    }

    void setStyle (double style, int sampleOffset = 0)
    {
        // The sample offset becomes milliseconds after the current block start. For example, 10
        // samples is 10 / 48 ≈ 0.208 ms.
        top.time = engine.now + sampleOffset * 1000.0 / rate;
        store.receiveStyle (normalised (style), top.time);
    }

    void run (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            runBlock();
    }

    void runBlock()
    {
        // Events due before the block ends are delivered before the block is processed. now
        // advances only after the samples are kept.
        engine.deliverBefore (engine.now + blockMs);
        std::array<SampleValue*, 3> outs{block[0].data(), block[1].data(), block[2].data()};
        store.process (nullptr, 0, outs.data(), outputsGiven, blockSize);
        for (std::size_t k = 0; k < 3; ++k)
            signal[k].insert (signal[k].end(), block[k].begin(), block[k].end());
        engine.now += blockMs;
    }

    int samplesRun() const { return static_cast<int> (signal[0].size()); }
    double last (std::size_t k) const { return signal[k].back(); }
    // Looks up a number box of the store by its object path.
    const NumberBox& box (const char* path) const { return store.numberBox (tagHash (path)); }
};

TEST (Store, StartUpAtStyleZeroReachesItsControlsAndSettings)
{
    StoreFixture f;
    // The exponent is 1 before start-up. Selecting t[4]'s first box sets it to 1.3.
    EXPECT_EQ (f.store.powerExponent(), 1.0);
    f.startUp (0.0, 1.0);
    EXPECT_EQ (f.store.powerExponent(), 1.3); // from t[4]'s first box
    f.run (40);

    // Output 3 rises in a straight line from 0 over 2400 samples, then holds.
    const double cutoff = f.last (2);
    EXPECT_NEAR (cutoff, 4760.94638, 1e-5);
    // Every 97th sample of the first 2400 lies on the line from 0 to the final cutoff.
    for (int i = 0; i < rampSamples; i += 97)
        EXPECT_NEAR (f.signal[2][static_cast<std::size_t> (i)], i * cutoff / rampSamples, 1e-9) << i;
    // The ramp is still below target one sample before its end and reaches the target exactly at
    // sample 2400.
    EXPECT_LT (f.signal[2][rampSamples - 1], cutoff);
    EXPECT_EQ (f.signal[2][rampSamples], cutoff);
    EXPECT_NEAR (f.last (0), 50.6324281, 1e-7);
    EXPECT_EQ (f.last (1), 0.575);

    EXPECT_NEAR (f.top.styleGain, 0.2511886, 1e-7);
    EXPECT_NEAR (f.out.styleGain[0], 1.678804, 1e-6);
    EXPECT_EQ (f.out.styleGain[0], f.out.styleGain[1]);
    EXPECT_EQ (f.out.fixedGain[0], 3.758374);
    EXPECT_EQ (f.out.fixedGain[1], 3.758374);
    EXPECT_EQ (f.out.limiterMode.leftSelector, 2.0);
    EXPECT_EQ (f.out.limiterMode.rightSelector, 2.0);
    EXPECT_FALSE (f.out.limMuted);
    ASSERT_FALSE (f.out.styleLists.empty());
    EXPECT_EQ (f.out.styleLists.back(), std::vector<double>{27.5}); // p_obj-74: 55 (1 - s)
}

TEST (Store, EachRampSchedulesOneEndEventForTheNextBlock)
{
    StoreFixture f;
    f.startUp (0.0, 1.0);
    f.run (40);
    // The ramps end at sample 2400, inside the block that starts at 2368: the events are for 2432.
    std::vector<ClockId> ends;
    // The start-up events are skipped, so only ramp-end events are left.
    for (const auto& e : f.engine.history)
    {
        if (e.id == SettingsStore::limiterStartupEventId || e.id == SettingsStore::gainStartupEventId)
            continue;
        ends.push_back (e.id);
        // 2400 falls inside the block starting at 37 × 64 = 2368, so the end events are timed for
        // the next block start, 38 × 64 = 2432.
        EXPECT_DOUBLE_EQ (e.time, 2432 * 1000.0 / rate);
        EXPECT_EQ (e.value, 0.0);
    }
    const auto& ids = SettingsStore::rampEndEventIds;
    EXPECT_EQ (ends, (std::vector<ClockId>{ids[0], ids[1], ids[2]}));
}

TEST (Store, StyleSweepWithModOnAndOff)
{
    struct Case
    {
        double style, mod;
        double depth, combFactor, cutoff;
    };
    // Style −50 gives depth 75, comb factor 1 and cutoff 800. Style 50 gives 15, 0.15 and 20000.
    // Mod 0.3 scales only the depth: 75 × 0.3 = 22.5 and 15 × 0.3 = 4.5.
    for (const Case c : {Case{-50.0, 1.0, 75.0, 1.0, 800.0}, Case{50.0, 1.0, 15.0, 0.15, 20000.0},
                         Case{-50.0, 0.3, 22.5, 1.0, 800.0}, Case{50.0, 0.3, 4.5, 0.15, 20000.0}})
    {
        SCOPED_TRACE (testing::Message() << "Style " << c.style << " Mod " << c.mod);
        StoreFixture f;
        f.startUp (c.style, c.mod);
        f.run (40);
        // Depth goes through two products (factor, then 100): equal up to the last bit.
        EXPECT_DOUBLE_EQ (f.last (0), c.depth);
        // Comb factor and cutoff are compared exactly, because they must land on their end values.
        EXPECT_EQ (f.last (1), c.combFactor);
        EXPECT_EQ (f.last (2), c.cutoff);
    }
}

TEST (Store, SwitchingModOnRampsToTheFullDepthWithoutAStyleEvent)
{
    StoreFixture f;
    f.startUp (-50.0, 0.3);
    f.run (40);
    EXPECT_DOUBLE_EQ (f.last (0), 22.5);
    const std::size_t start = f.signal[0].size();
    // Only Mod changes here, and depth ramps from 22.5 towards 75 with no new Style value.
    f.store.setModFactor (1.0, f.engine.now);
    f.run (40);
    // Halfway through the 2400-sample ramp, a linear ramp sits at the midpoint (22.5 + 75) / 2 =
    // 48.75.
    EXPECT_NEAR (f.signal[0][start + rampSamples / 2], (22.5 + 75.0) / 2.0, 1e-9);
    EXPECT_EQ (f.last (0), 75.0);
    EXPECT_EQ (f.last (2), 800.0); // nothing else moved
}

TEST (Store, CutoffUsesTheSixDecimalExponent)
{
    StoreFixture f;
    f.startUp (0.0, 1.0);
    const double cutoff = f.box ("STORE/number_obj-24").value();
    EXPECT_NEAR (cutoff, 4760.9464, 5e-5);
    // An exact cube root, 20000 − 19200 × cbrt(0.5), would land more than 0.003 away. The box uses
    // its rounded exponent.
    EXPECT_GT (std::fabs (cutoff - (20000.0 - 19200.0 * std::cbrt (0.5))), 3e-3); // not 1/3
}

TEST (Store, AStyleChangeInsideABlockStartsItsRampAtItsOffset)
{
    StoreFixture f;
    f.startUp (0.0, 1.0);
    f.run (40);
    const double before = f.last (2);
    const std::size_t start = f.signal[2].size();
    // The Style change lands 10 samples into the next block.
    constexpr int offset = 10;
    f.setStyle (-50.0, offset);
    f.runBlock();
    // Samples 0..10 still hold the old cutoff. The first step shows at sample 11.
    for (int i = 0; i <= offset; ++i)
        EXPECT_EQ (f.signal[2][start + static_cast<std::size_t> (i)], before) << i;
    // The per-sample step of the new ramp, from the old cutoff to 800 over 2400 samples.
    const double step = (800.0 - before) / rampSamples;
    EXPECT_NEAR (f.signal[2][start + offset + 1], before + step, 1e-9);
    f.run (40);
    // Still moving one sample before the end, and exactly 800 at offset + 2400.
    EXPECT_LT (f.signal[2][start + offset + rampSamples - 1], before + step * (rampSamples - 2));
    EXPECT_EQ (f.signal[2][start + offset + rampSamples], 800.0);
}

TEST (Store, AMissingOutputIsDiscardedWhileItsRampStillRuns)
{
    StoreFixture f;
    f.outputsGiven = 2;
    f.startUp (0.0, 1.0);
    f.run (40);
    // Only two buffers were given, so output 3 keeps the fixture's -1 fill.
    EXPECT_EQ (f.last (2), -1.0); // never written
    // The unwritten output's ramp still advanced to the same cutoff as in the full run.
    EXPECT_NEAR (f.store.ramp (2).value(), 4760.94638, 1e-5);
    EXPECT_EQ (f.last (1), 0.575);
}

TEST (Store, NumberBoxFormatsTruncateWhatPassesOn)
{
    struct Case
    {
        double format;
        int expected;
    };
    // The format is truncated and clamped to 0..6. 2.7 gives 2, 9 gives 6 and −1 gives 0.
    for (const Case c : {Case{2.7, 2}, Case{9.0, 6}, Case{-1.0, 0}})
    {
        StoreFixture f;
        f.store.onNumberMessage (tagHash ("format"), tagHash ("STORE/number_obj-78"), 0.0, c.format);
        EXPECT_EQ (f.box ("STORE/number_obj-78").format(), c.expected);
    }
    StoreFixture f;
    f.store.onNumberMessage (tagHash ("format"), tagHash ("STORE/number_obj-78"), 0.0, 2.7);
    f.store.onNumberMessage (tagHash ("valin"), tagHash ("STORE/number_obj-78"), 0.0, -3.9);
    // A box with format 2 truncates −3.9 to −3.
    EXPECT_EQ (f.box ("STORE/number_obj-78").value(), -3.0);
    // −3 then reaches the top patcher as 10^(−3/20) = 10^−0.15, the decibel-to-gain conversion.
    EXPECT_DOUBLE_EQ (f.top.styleGain, std::pow (10.0, -0.15));
}

TEST (Store, ValinReachesTheBoxesAndTheirTargets)
{
    StoreFixture f;
    f.store.onNumberMessage (tagHash ("valin"), tagHash ("STORE/number_obj-98"), 0.0, 7.0);
    EXPECT_EQ (f.box ("STORE/number_obj-98").value(), 7.0);
    f.store.onNumberMessage (tagHash ("valin"), tagHash ("STORE/number_obj-80"), 0.0, 6.0);
    // 6 dB reaches the output section's style gain pair as 10^(6/20) = 10^0.3.
    EXPECT_DOUBLE_EQ (f.out.styleGain[1], std::pow (10.0, 0.3));
    f.store.onNumberMessage (tagHash ("valin"), tagHash ("STORE/number_obj-96"), 0.0, 0.2);
    // With Mod at 1, 0.2 × 1 × 100 = 20 reaches the depth box.
    EXPECT_DOUBLE_EQ (f.box ("STORE/number_obj-67").value(), 20.0); // 0.2 x 1 x 100
    f.run (40);
    EXPECT_DOUBLE_EQ (f.last (0), 20.0);
}

TEST (Store, LimiterListsCanBeReplacedAndResent)
{
    const MessageTag listin = tagHash ("listin");
    const MessageTag limiterBox = tagHash ("STORE/message_obj-207");
    StoreFixture f;
    f.startUp (0.0, 1.0);
    // A replacing list changes the box but sends nothing, so the limiter stays unmuted.
    f.store.onListMessage (listin, limiterBox, 0.0, {0, 0, 5, 0, 5, 1500, 1, 1});
    EXPECT_FALSE (f.out.limMuted); // replacing sends nothing
    f.store.onBangMessage (listin, limiterBox, 0.0);
    // The replaced list sets selector 1 and mutes.
    EXPECT_EQ (f.out.limiterMode.leftSelector, 1.0); // the input passes
    EXPECT_TRUE (f.out.limMuted);
    // A number replaces the box with the one-element list {2}.
    f.store.onNumberMessage (listin, limiterBox, 0.0, 2.0);
    // The start-up bang re-sends the current box, now {2}, which selects 2 and unmutes.
    f.store.onBangMessage (tagHash ("startupbang"), tagHash ("STORE/loadbang_obj-208"), 0.0);
    EXPECT_EQ (f.out.limiterMode.leftSelector, 2.0);
    EXPECT_FALSE (f.out.limMuted);
}

TEST (Store, AnEmptyGainBoxSendsNothing)
{
    const MessageTag listin = tagHash ("listin");
    const MessageTag gainBox = tagHash ("STORE/message_obj-5");
    StoreFixture f;
    f.startUp (0.0, 1.0);
    // Start-up sent the fixed gain once.
    EXPECT_EQ (f.out.fixedGainSends, 1);
    f.store.onListMessage (listin, gainBox, 0.0, {});
    f.store.onBangMessage (listin, gainBox, 0.0);
    // With the box emptied, neither a bang nor the start-up bang sends, so the count stays at 1.
    f.store.onBangMessage (tagHash ("startupbang"), tagHash ("STORE/loadbang_obj-34"), 0.0);
    EXPECT_EQ (f.out.fixedGainSends, 1);
    // A refilled box is sent again by the start-up bang.
    f.store.onListMessage (listin, gainBox, 0.0, {2.0});
    f.store.onBangMessage (tagHash ("startupbang"), tagHash ("STORE/loadbang_obj-34"), 0.0);
    EXPECT_EQ (f.out.fixedGain[0], 2.0);
}

TEST (Store, MessagesReachTheStoresInside)
{
    // A new range for t[1] by message, sent by a bang, applies to the next Style value.
    StoreFixture f;
    f.startUp (0.0, 1.0);
    const MessageTag box = tagHash ("STORE/t[1]/message_obj-38");
    // Replaces t[1]'s box 0 with the range −12..−12 and sends it. The style gain stays at
    // 10^(−12/20) until the next Style value.
    f.store.onListMessage (tagHash ("listin"), box, 0.0, {-12.0, -12.0});
    f.store.onBangMessage (tagHash ("listin"), box, 0.0);
    EXPECT_NEAR (f.top.styleGain, 0.2511886, 1e-7); // no output from a range change
    f.setStyle (30.0);
    // A Style of 30 maps through the new range to −12 dB, which is 10^−0.6.
    EXPECT_DOUBLE_EQ (f.top.styleGain, std::pow (10.0, -0.6));
}

TEST (Store, UnknownClockEventsOnlyMoveTheTime)
{
    StoreFixture f;
    f.startUp (0.0, 1.0);
    // A ramp-end id outside any ramp, and the unknown id 42, both only move the store's time. The
    // last one sets it to 13 ms.
    f.store.processClockEvent (12.5, SettingsStore::rampEndEventIds[0], true, 0.0);
    f.store.processClockEvent (13.0, 42, false, 0.0);
    EXPECT_EQ (f.store.getCurrentTime(), 13.0);
    EXPECT_EQ (f.out.fixedGainSends, 1);
}

// The store's own tags resolve first, then those of the stores inside STORE. A top-level store's
// tag stays unknown.
TEST (Store, NamesItsOwnObjectsThenAsksItsStores)
{
    StoreFixture f;
    for (const char* name : {"setup", "valout", "STORE/number_obj-98", "STORE/loadbang_obj-208"})
        EXPECT_STREQ (f.store.tagToName (tagHash (name)), name);
    EXPECT_STREQ (f.store.tagToName (tagHash ("STORE/t[2]/message_obj-9")), "STORE/t[2]/message_obj-9");
    EXPECT_EQ (f.store.tagToName (tagHash ("s/message_obj-9")), nullptr); // a top-level store's box
}

TEST (Store, PresetHoldsOneEmptySubStatePerChild)
{
    StoreFixture f;
    PatcherState state;
    f.store.savePresetState (state);
    // Everything sits under one "__sps" sub-state, with one key per child patch name below STORE.
    ASSERT_EQ (state.names(), std::vector<std::string>{"__sps"});
    const auto& sps = state.getSubState ("__sps");
    const auto names = sps.names();
    // The keys stored presets hold: each child's patch name below STORE.
    const std::set<std::string> expected{"s[3]", "s[9]",  "c",     "s[12]",   "iter[2]", "s[6]",
                                         "s[2]", "s[8]",  "s[10]", "iter[1]", "s[5]",    "s[1]",
                                         "s[7]", "s[11]", "iter",  "s[4]",    "s",       "t[5]",
                                         "t[4]", "t[1]",  "t[3]",  "t",       "t[2]"};
    EXPECT_EQ (std::set<std::string> (names.begin(), names.end()), expected);
    // 23 child names in total, 14 s/c stores, 3 iter, and 6 t stores. The set and the count
    // together rule out duplicates.
    EXPECT_EQ (names.size(), 23u);
    for (const auto& name : names)
        EXPECT_TRUE (sps.getSubState (name.c_str()).isEmpty()) << name;
    // Loading the saved state and then an empty one must both complete.
    f.store.loadPresetState (0.0, state);
    f.store.loadPresetState (0.0, PatcherState{}); // no "__sps": nothing to load, nothing fails
}

TEST (Store, ANonFiniteRampLengthIsAOneSampleStep)
{
    // Neither an endless segment (which a later value would cut into NaN) nor a hang: a one-sample step,
    // after which the ramp goes on with finite values.
    const double inf = std::numeric_limits<double>::infinity();
    for (const double length : {inf, -inf, std::nan ("")})
    {
        SCOPED_TRACE (length);
        // A clock at 48 kHz with 64-sample blocks, as in the fixture.
        PatcherClock clock;
        clock.setSampleRate (rate);
        clock.blockSize = blockSize;
        SegmentRamp ramp (50.0, 3.0, true);
        // One target/length pair: target 10 with a non-finite length.
        const double values[] = {10.0, length};
        ramp.setSegments (values, clock);
        std::vector<double> out (blockSize);
        EXPECT_TRUE (ramp.process (out.data(), static_cast<int> (blockSize), clock));
        // Sample 0 still holds 3.0, the starting value the ramp was built with. By sample 1 the
        // target 10 has been reached.
        EXPECT_EQ (out[0], 3.0);
        EXPECT_EQ (out[1], 10.0);
        // Advancing the counter stands for the next block before a lone value 5 is set.
        clock.sampleCounter += blockSize;
        const double next[] = {5.0};
        ramp.setSegments (next, clock);
        ramp.process (out.data(), static_cast<int> (blockSize), clock);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (double v) { return std::isfinite (v); }));
    }
}

// Destinations of the stores' outlets that log what reaches them.
class LoggingDiffuser : public PreDiffuserInlet
{
public:
    // Logs only that a route or settings arrived, not their values. Re-timings are kept silent.
    LoggingDiffuser (std::string diffuserName, EventLog& sharedLog)
        : name (std::move (diffuserName)), log (sharedLog)
    {
    }
    MillisecondTime getCurrentTime() const override { return time; }
    void syncTime (MillisecondTime t) override { time = t; }
    void setRouteSelector (double) override { log.push_back (name + " route"); }
    void setSetting (int, double) override { log.push_back (name + " settings"); }

    std::string name;
    EventLog& log;
    MillisecondTime time = 0.0;
};

class LoggingMatrix : public CellMatrix
{
public:
    // Logs an entry on each re-timing. A matrix list therefore shows up once per cell it updates.
    LoggingMatrix (std::string matrixName, EventLog& sharedLog)
        : name (std::move (matrixName)), log (sharedLog)
    {
    }
    MillisecondTime getCurrentTime() const override { return time; }
    void syncTime (MillisecondTime t) override
    {
        time = t;
        log.push_back (name + " cell");
    }
    MatrixCellState& cellState() noexcept override { return cells; }

    std::string name;
    EventLog& log;
    MillisecondTime time = 0.0;
    MatrixCellState cells;
};

TEST (Store, SelectionsReachTheDestinationsInMemberOrder)
{
    EventLog log;
    StandInTop top;
    StandInOut out;
    LoggingDiffuser preA ("pre-A", log), preB ("pre-B", log), preC ("pre-C", log);
    LoggingMatrix mtrxA ("mtrx-A", log), mtrxB ("mtrx-B", log), mtrxC ("mtrx-C", log);
    test::RecordingReceiver eq ("eq", &log), unit73 ("p_obj-73", &log), unit65 ("p_obj-65", &log),
        unit47 ("p_obj-47", &log), ext ("EXT", &log);
    test::FakeTimed unit73Time ("p_obj-73", log), unit65Time ("p_obj-65", log), unit47Time ("p_obj-47", log),
        extTime ("EXT", log);

    StoreRoutes routes;
    routes.top = &top;
    routes.out = &out;
    routes.preDiffusers = {&preA, &preB, &preC};
    routes.eqBands = &eq;
    routes.delayUnit73 = {&unit73Time, &unit73};
    routes.delayUnit65 = {&unit65Time, &unit65};
    routes.delayUnit47 = {&unit47Time, &unit47};
    routes.matrices = {&mtrxA, &mtrxB, &mtrxC};
    routes.ext = &extTime;
    routes.extInlet = &ext;

    test::FakeEngine engine;
    SettingsStore store;
    store.setEngineAndPatcher (&engine, nullptr);
    store.connect (routes);
    store.initialize();
    store.setupObjects();
    // Box 0 of each sphere store is selected, then box 0 of the contour store.
    for (auto* s : store.sphereStores())
        s->selectBox (0.0);
    store.contourStore().selectBox (0.0);

    EventLog seen;
    // Drops the re-timings and merges repeats, such as one "cell" entry per matrix cell, so the
    // order of destinations remains.
    for (const auto& entry : log)
        if (entry.rfind ("sync ", 0) != 0 && (seen.empty() || seen.back() != entry))
            seen.push_back (entry);
    // Each sphere reaches its pre-diffuser, its delay unit, its matrix and the EQ in turn. The
    // contour store then sets the three routes and sends to EXT.
    EXPECT_EQ (seen,
               (EventLog{"pre-A settings", "list p_obj-73", "mtrx-A cell", "list eq", "pre-B settings",
                         "list p_obj-65", "mtrx-B cell", "list eq", "pre-C settings", "list p_obj-47",
                         "mtrx-C cell", "list eq", "pre-A route", "pre-B route", "pre-C route", "list EXT"}));
    ASSERT_EQ (eq.received.size(), 3u);
    EXPECT_EQ (eq.received[0][0], 1.0); // s[6] sets band EQ[2]
    EXPECT_EQ (eq.received[1][0], 2.0);
    EXPECT_EQ (eq.received[2][0], 3.0); // s[4] sets band EQ
}

} // namespace
} // namespace RNBO
