/*
 * Implements the runtime's patcher interface for tests, with two channels of gain and two
 * parameters: a continuous gain and a four-step mode. Public hooks let a test change its behaviour
 * before driving it. Every timed handler first calls syncTime, which turns the event's millisecond
 * time into a sample offset inside the current block, and then appends a LoggedEvent, so the log
 * shows both the order events arrived in and where in the block each one landed. syncTime relies
 * on prepareToProcess having set the rate and on process or rest having set blockSize; until then
 * blockSize is 0 and every offset clamps to 0. The two factory functions return a patcher with or
 * without its start-up events.
 */
#pragma once

// A small patcher for the runtime's tests: two parameters, a gain on two channels, and a log of every
// event it receives with the sample offset the event resolved to. The log is reserved up front so that
// process and the event handlers do not allocate.

#include "platform/rnbo/RNBO.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace twv_test
{

// One entry of the log; value holds the parameter value, clock value or number the event carried,
// the sum of a list's first two items, or 0 where the event carries none.
struct LoggedEvent
{
    // Each handler that logs has one kind: Parameter comes from setParameterValue, Bang from
    // repeatParameterValue and PresetLoad from loadPresetState.
    enum Kind
    {
        Clock,
        Parameter,
        Bang,
        Number,
        List,
        BangMessage,
        BufferUpdate,
        PresetLoad,
        Outlet,
    };
    Kind kind;
    int id; // clock id, parameter index, data reference index
    double value;
    RNBO::MillisecondTime time;
    // The sample within the block that syncTime computed for this event's time.
    RNBO::SampleIndex sampleOffset;
};

class TestPatcher : public RNBO::PatcherInterfaceImpl
{
public:
    static constexpr RNBO::ParameterIndex gainIndex = 0;
    static constexpr RNBO::ParameterIndex modeIndex = 1;
    // Clock ids that initialize schedules, so a test can pick the two start-up events out of the
    // log.
    static constexpr RNBO::ClockId startupClockA = 11;
    static constexpr RNBO::ClockId startupClockB = 12;

    // startUpEvents false: initialize schedules nothing, so the first act made from outside is the engine's
    // first.
    explicit TestPatcher (bool startUpEvents = true) : withStartUpEvents (startUpEvents)
    {
        // Past 1024 entries push_back would reallocate again, so a test should log fewer events
        // than that.
        log.reserve (1024);
    }

    // Test hooks.
    std::vector<LoggedEvent> log;
    int initializeCount = 0;
    int prepareCount = 0;
    // The current gain and mode, indexed by parameter index; these starting values match both
    // initialize and the initialValue in getParameterInfo.
    double values[2] = {0.5, 1.0};
    std::function<void()> duringLoad; // runs inside loadPresetState, with the patch held
    std::function<void()> duringProcess; // runs inside process, with the patch held
    std::function<void()> beforeReport; // runs inside setParameterValue before the patch reports the value
    bool throwInPrepare = false;       // prepareToProcess throws, as a patch short of memory may
    bool canRest = false;              // rest takes the blocks (else the engine processes silence)
    int processCalls = 0, restCalls = 0;
    double lastInput = 0.0; // the last sample of input 0 that process saw
    // After each block the patch reports its gain to every side, as a patch that shows a value it follows.
    std::atomic<bool> reportsGain{false};

    // Every call resets both values, so a second initialize undoes any earlier setParameterValue;
    // initializeCount records how many times the engine called it.
    void initialize() override
    {
        ++initializeCount;
        values[0] = 0.5;
        values[1] = 1.0;
        if (!withStartUpEvents)
            return;
        // Start-up: two clock events around a parameter re-send, all at the same time.
        auto* engine = getEngine();
        // All three events are scheduled at the same engine time. If the engine keeps insertion
        // order among equal times, the log reads Clock 11, Bang 1, Clock 12.
        engine->scheduleClockEvent (this, startupClockA, engine->getCurrentTime());
        engine->scheduleParameterBang (modeIndex, engine->getCurrentTime());
        engine->scheduleClockEvent (this, startupClockB, engine->getCurrentTime());
    }

    void prepareToProcess (RNBO::SampleRate rate, RNBO::Index maxBlock, bool) override
    {
        // The call is counted before the throw, so a failed prepare still shows in prepareCount;
        // after a throw, sampleRate and blockSize keep their earlier values.
        ++prepareCount;
        if (throwInPrepare)
            throw std::bad_alloc();
        sampleRate = rate;
        blockSize = maxBlock;
    }

    void process (RNBO::ConstSignalArray in, RNBO::Index numIn, RNBO::SignalArray out, RNBO::Index numOut,
                  RNBO::Index n) override
    {
        // blockSize follows the actual block length n rather than the maximum passed to prepare,
        // so syncTime clamps offsets to the block being run.
        blockSize = n;
        ++processCalls;
        if (duringProcess)
            duringProcess();
        // Records the block's final sample of input 0, in[0][n - 1], or 0 when the engine passes
        // no inputs.
        lastInput = numIn > 0 ? in[0][n - 1] : 0.0;
        if (reportsGain.load())
            getEngine()->notifyParameterValueChanged (gainIndex, values[gainIndex], false);
        // Channels 0 and 1 that have an input get that input times the gain; every other channel
        // gets the constant 0.25 x c, for example 0.5 on channel 2 and 0.75 on channel 3, which
        // marks each channel with its own value.
        for (RNBO::Index c = 0; c < numOut; ++c)
            for (RNBO::Index i = 0; i < n; ++i)
                out[c][i] = c < 2 && c < numIn ? in[c][i] * values[0] : 0.25 * static_cast<double> (c);
    }

    // Returning false makes the engine process silence instead; returning true counts the block in
    // restCalls and still updates blockSize for syncTime.
    bool rest (RNBO::Index n) override
    {
        if (!canRest)
            return false;
        blockSize = n;
        ++restCalls;
        return true;
    }

    RNBO::Index getNumInputChannels() override { return 2; }
    RNBO::Index getNumOutputChannels() override { return 4; }

    RNBO::ParameterIndex getNumParameters() override { return 2; }
    const char* getParameterName (RNBO::ParameterIndex i) override
    {
        // Index 1 is named Mode_Std while its display name is Mode; an index out of range still
        // gets a non-null name.
        return i == 0 ? "Gain" : i == 1 ? "Mode_Std" : "bogus";
    }
    const char* getParameterId (RNBO::ParameterIndex i) override { return getParameterName (i); }
    void getParameterInfo (RNBO::ParameterIndex i, RNBO::ParameterInfo* info) override
    {
        // Static, so the enumValues pointer stays valid after this call returns.
        static const char* const modes[] = {"A", "B", "C", "D"};
        if (i == 0)
        {
            info->min = 0;
            info->max = 1;
            info->initialValue = 0.5;
            info->displayName = "Gain";
        }
        else if (i == 1)
        {
            info->min = 0;
            info->max = 3;
            info->initialValue = 1;
            info->steps = 4;
            info->enumValues = modes;
            info->displayName = "Mode";
        }
    }
    RNBO::ParameterValue getParameterValue (RNBO::ParameterIndex i) override
    {
        return i >= 0 && i < 2 ? values[i] : 0.0;
    }
    void setParameterValue (RNBO::ParameterIndex i, RNBO::ParameterValue v,
                            RNBO::MillisecondTime time) override
    {
        // Time is synced before the range check, so even an out-of-range index moves sampleOffset;
        // that index then logs nothing.
        syncTime (time);
        if (i < 0 || i >= 2)
            return;
        // For example, a mode of 2.6 becomes round(2.6) = 3 and a gain of 1.4 becomes 1.
        v = constrainParameterValue (i, v);
        // Every set is logged and reported, even one that leaves the value as it was; only a real
        // change marks the preset as touched.
        log.push_back ({LoggedEvent::Parameter, i, v, time, sampleOffset});
        if (v != values[i])
        {
            values[i] = v;
            getEngine()->presetTouched();
        }
        // beforeReport runs after the new value is stored but before it is reported, so a hook
        // here sees a value the engine has not yet been told about.
        if (beforeReport)
            beforeReport();
        getEngine()->notifyParameterValueChanged (i, v, false);
    }
    RNBO::ParameterValue convertToNormalizedParameterValue (RNBO::ParameterIndex i,
                                                            RNBO::ParameterValue v) override
    {
        // Mode maps 0..3 onto 0..1, so 2 gives 0.667; coming back, 0.5 x 3 = 1.5 rounds to 2. Gain
        // is already 0..1 and passes through unchanged.
        return i == 1 ? v / 3.0 : v;
    }
    RNBO::ParameterValue convertFromNormalizedParameterValue (RNBO::ParameterIndex i,
                                                              RNBO::ParameterValue n) override
    {
        return i == 1 ? std::round (n * 3.0) : n;
    }
    RNBO::ParameterValue constrainParameterValue (RNBO::ParameterIndex i, RNBO::ParameterValue v) override
    {
        const double hi = i == 1 ? 3.0 : 1.0;
        v = std::fmin (hi, std::fmax (0.0, v));
        return i == 1 ? std::round (v) : v;
    }

    void savePresetState (RNBO::PatcherState& state) override
    {
        // Each value is stored under a sub-state named after its parameter, the layout
        // loadPresetState reads back.
        state.add ("__presetid", "test");
        state.getSubState ("Gain").add ("value", values[0]);
        state.getSubState ("Mode_Std").add ("value", values[1]);
    }
    void loadPresetState (RNBO::MillisecondTime time, const RNBO::PatcherState& state) override
    {
        syncTime (time);
        // The PresetLoad entry is logged before duringLoad runs and before any Parameter entries
        // the load causes, so it comes first in the log.
        log.push_back ({LoggedEvent::PresetLoad, 0, 0, time, sampleOffset});
        if (duringLoad)
            duringLoad();
        const char* names[] = {"Gain", "Mode_Std"};
        for (int i = 0; i < 2; ++i)
        {
            const auto& entry = state.getSubState (names[i]);
            // A missing sub-state leaves that parameter as it is. A present one goes through
            // setParameterValue at the preset's time, so it is constrained, logged and reported
            // like any other set.
            if (!entry.isEmpty())
                setParameterValue (i, entry.getFloat ("value"), time);
        }
    }

    void processClockEvent (RNBO::MillisecondTime time, RNBO::ClockId id, bool,
                            RNBO::ParameterValue value) override
    {
        syncTime (time);
        log.push_back ({LoggedEvent::Clock, id, value, time, sampleOffset});
    }
    void repeatParameterValue (RNBO::ParameterIndex i, RNBO::MillisecondTime time) override
    {
        syncTime (time);
        log.push_back ({LoggedEvent::Bang, i, getParameterValue (i), time, sampleOffset});
    }
    void onNumberMessage (RNBO::MessageTag, RNBO::MessageTag objectId, RNBO::MillisecondTime time,
                          double v) override
    {
        syncTime (time);
        log.push_back ({LoggedEvent::Number, static_cast<int> (objectId), v, time, sampleOffset});
    }
    void onListMessage (RNBO::MessageTag, RNBO::MessageTag objectId, RNBO::MillisecondTime time,
                        const RNBO::list& l) override
    {
        syncTime (time);
        // The list's first two items are summed into value, so a list of 2 and 3 logs 5.
        log.push_back ({LoggedEvent::List, static_cast<int> (objectId), l[0] + l[1], time, sampleOffset});
    }
    void onBangMessage (RNBO::MessageTag, RNBO::MessageTag objectId, RNBO::MillisecondTime time) override
    {
        syncTime (time);
        log.push_back ({LoggedEvent::BangMessage, static_cast<int> (objectId), 0, time, sampleOffset});
    }
    void onOutletEvent (RNBO::EngineLink*, RNBO::OutletIndex index, RNBO::ParameterValue value,
                        RNBO::MillisecondTime time) override
    {
        syncTime (time);
        log.push_back ({LoggedEvent::Outlet, static_cast<int> (index), value, time, sampleOffset});
    }
    void onBufferUpdate (RNBO::DataRefIndex index, RNBO::MillisecondTime time) override
    {
        syncTime (time);
        log.push_back ({LoggedEvent::BufferUpdate, index, 0, time, sampleOffset});
    }

    // The patch's own time rule: offset = round((t - engine time) x rate / 1000), within the block.
    void syncTime (RNBO::MillisecondTime time)
    {
        // Example: at 44100 Hz, an event 1 ms after engine time gives round(44.1) = 44. In a
        // 64-sample block, an event 2 ms ahead gives 88, which clamps to 63, and an event in the
        // past clamps to 0.
        double offset = std::round ((time - getEngine()->getCurrentTime()) * sampleRate * 0.001);
        if (offset >= static_cast<double> (blockSize))
            offset = static_cast<double> (blockSize) - 1;
        offset = std::fmax (0.0, offset);
        sampleOffset = static_cast<RNBO::SampleIndex> (offset);
    }

    // Stays at 44100 until prepareToProcess sets the rate.
    RNBO::SampleRate sampleRate = 44100;
    RNBO::Index blockSize = 0;
    RNBO::SampleIndex sampleOffset = 0;
    bool withStartUpEvents;
};

// Returns a new patcher whose initialize schedules the start-up events; makeQuietTestPatcher's
// schedules none.
inline RNBO::PatcherInterface* makeTestPatcher()
{
    return new TestPatcher();
}

inline RNBO::PatcherInterface* makeQuietTestPatcher()
{
    return new TestPatcher (false);
}

} // namespace twv_test
