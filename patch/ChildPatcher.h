#pragma once

// The common shape of every child patcher of the top patcher: its own clock, channel counts, zero and
// discard buffers, the prepare/process protocol and the forwarding of parameters, events and time.
// Each named child class is a thin class on this base that adds its own members and operations.
// A composite (a child with children of its own) declares its ChildList with itself as owner; this base
// then passes messages, buffer updates, name lookups and presets on to those children in member order,
// so the composite writes only its own reaction (handleNumber, handleList, handleBang, ownName).
//
// The lifecycle, in the order a parent runs it on every child in member order (written down here only):
//   1. link, then initialize: timing back to defaults, initializeMembers, then each grandchild's
//      initializeMembers in construction order;
//   2. setUp: setupObjects (lines take their lengths; message boxes, number-box formats, random seeds and
//      ramp lengths are set), then each grandchild's setupObjects;
//   3. startUp, at the end of the parent's initialisation: the child takes the engine's time and
//      schedules its start-up events;
//   4. prepareToProcess, on every prepare: buffers grow; on a new rate or block size, or when forced,
//      setupObjectsForRate, then each grandchild's prepare;
//   5. process, per block of at most the prepared size: perform; the clock (onClock) and the event
//      handlers run between blocks.
//   6. rest, in place of process for a block of silence while the patch rests (its sound has died away,
//      PatcherInterface::rest): re-timed like process, then restObjects, which by default performs on
//      silence. A class with costly signal work overrides it to move on only what moves by itself
//      (noise generators, phases, glides and ramps in flight) exactly as silence would, leaving its
//      signal state (lines, filters) as it stands; one whose signal work is all there is leaves it empty.
//      The events between blocks run as ever, so the clocks' schedules go on.
//
// Threads: initialize and prepareToProcess on the preparing thread; process and every event operation
// on the thread that drives the engine. Nothing here locks; process never allocates.

#include "patch/SignalBuffer.h"
#include "patch/objects/PatcherClock.h"
#include "patch/objects/ProcessSpec.h"
#include "platform/rnbo/RNBO_PatcherInterface.h"

#include <array>
#include <cstdint>

namespace RNBO
{

class TimedObject;
class ChildPatcher;

// The children of a composite as its base walks them, whatever class its ChildList holds.
class ChildRange
{
public:
    virtual std::size_t childCount() const noexcept = 0;
    virtual ChildPatcher& child (std::size_t k) const noexcept = 0;

protected:
    ~ChildRange() = default;
};

// A patcher or patch object that keeps its own time. Whoever writes into one first re-times it (syncTime)
// with its own current time, so that the write lands at the right sample of the block.
class TimedPatcher
{
public:
    virtual ~TimedPatcher() = default;
    virtual MillisecondTime getCurrentTime() const = 0;
    virtual void syncTime (MillisecondTime time) = 0;
    // The time a child is re-timed to before its parent selects it. STORE overrides this to catch up with
    // the top patcher first.
    virtual MillisecondTime timeForChildren() { return getCurrentTime(); }
};

// A list inlet: a list store's outlet delivers into one.
class ListReceiver
{
public:
    virtual ~ListReceiver() = default;
    virtual void receiveList (const list& values) = 0;
};

// A list inlet that calls one member function of its owner (an outlet's destination inside a patcher).
template <typename Owner> class MemberListInlet final : public ListReceiver
{
public:
    using Target = void (Owner::*) (const list&);
    MemberListInlet (Owner& owner, Target fn) noexcept : receiver (owner), target (fn) {}
    void receiveList (const list& values) override { (receiver.*target) (values); }

private:
    Owner& receiver;
    Target target;
};

// Who receives a child's parameter notices: the parent adds the child's offset and passes them on.
class ParameterPublisher
{
public:
    virtual void publishParameter (ParameterIndex index, bool ignoreValue) = 0;

protected:
    ~ParameterPublisher() = default;
};

// TimedPatcher is a virtual base: a child that is also a list store's destination (OUT, a pre-diffuser, a
// gain matrix) has the one clock of its child base behind both interfaces.
class ChildPatcher : public PatcherInterfaceImpl, public ParameterPublisher, public virtual TimedPatcher
{
public:
    // The process call takes channel inputs first, then signal inlets; likewise outputs and outlets.
    static constexpr Index maxSignals = 16;
    // Patch objects with their own time that one child may own (OUT has the most: nine).
    static constexpr std::size_t maxGrandchildren = 16;

    // A child's signal counts, checked where the child is constructed: counts beyond maxSignals stop the
    // build, so process never has to cut signals off.
    struct Signals
    {
        consteval Signals (Index channelIn, Index inlets, Index channelOut, Index outlets = 0)
            : channelInputs (channelIn), signalInlets (inlets), channelOutputs (channelOut),
              signalOutlets (outlets)
        {
            if (channelIn + inlets > maxSignals || channelOut + outlets > maxSignals)
                throw "a child carries at most maxSignals signals each way";
        }
        Index channelInputs, signalInlets, channelOutputs, signalOutlets;
    };

    ChildPatcher (const char* patchName, Signals signals) noexcept;
    ChildPatcher (const ChildPatcher&) = delete;
    ChildPatcher& operator= (const ChildPatcher&) = delete;

    // The parent links a child before initialising it.
    void link (EngineInterface* engine, PatcherInterface* parent,
               ParameterPublisher* parentPublisher) noexcept;
    void setParameterOffset (ParameterIndex offset) noexcept { parameterOffset = offset; }
    ParameterIndex getParameterOffset() const noexcept { return parameterOffset; }

    // Children own no parameters.
    ParameterIndex getNumParameters() override { return 0; }
    const char* getParameterName (ParameterIndex) override { return "bogus"; }
    const char* getParameterId (ParameterIndex) override { return "bogus"; }
    void getParameterInfo (ParameterIndex, ParameterInfo*) override {}
    ParameterValue getParameterValue (ParameterIndex) override { return 0.0; }
    void setParameterValue (ParameterIndex, ParameterValue, MillisecondTime) override {}
    ParameterValue convertToNormalizedParameterValue (ParameterIndex, ParameterValue v) override { return v; }
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex, ParameterValue v) override
    {
        return v;
    }
    ParameterValue constrainParameterValue (ParameterIndex, ParameterValue v) override { return v; }
    void publishParameter (ParameterIndex index, bool ignoreValue) override;

    // Timing back to defaults (44100 Hz), then the class's own members, then its grandchildren's.
    void initialize() override;

    // Set-up after initialisation, on the preparing thread (may allocate). The parent runs setUp on
    // every child in member order; it runs the child's setupObjects and then its grandchildren's, in the
    // order they were constructed.
    void setUp();
    // The set-up step, empty unless a class has something to do: lines take their lengths, objects
    // (message boxes, number-box formats, random seeds, ramp lengths) are set up.
    virtual void setupObjects() {}
    // Start-up at the end of the parent's initialisation (the parent calls it on every child in member
    // order): the child takes the engine's time and schedules its start-up events, if it has any.
    virtual void startUp (MillisecondTime now) { syncTime (now); }
    // A grandchild joins its owner's protocol (TimedObject's constructor calls this).
    void adopt (TimedObject& grandchild);
    // Grows the zero and discard buffers when the block size exceeds the stored maximum (or on the first
    // call), takes rate and size when either changed, and sets the class's objects up (then prepares its
    // grandchildren) when that happened or the caller forces it. May allocate.
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    // Stores n, re-times to the engine, runs the class's work, advances the sample counter. A null or
    // missing input reads the zero buffer, a null or missing output writes the discard buffer.
    void process (ConstSignalArray inputs, Index numInputs, SignalArray outputs, Index numOutputs,
                  Index n) override;
    // Step 6 in place of process: stores n, re-times to the engine, runs restObjects, advances the sample
    // counter. Always rests (true).
    bool rest (Index n) override;

    Index getNumInputChannels() override { return numChannelInputs; }
    Index getNumOutputChannels() override { return numChannelOutputs; }
    Index countSignalInlets() const noexcept { return numSignalInlets; }
    Index countSignalOutlets() const noexcept { return numSignalOutlets; }

    // A composite's children save under "__sps" / their preset key (re-timed to the engine first) and load
    // from there; a class with preset state of its own overrides these.
    void savePresetState (PatcherState& state) override;
    void loadPresetState (MillisecondTime time, const PatcherState& state) override;

    // Every handler re-times first; the class's own reaction follows, then its children receive the
    // message (a composite's, in member order).
    void processClockEvent (MillisecondTime time, ClockId id, bool hasValue, ParameterValue value) override;
    void onOutletEvent (EngineLink*, OutletIndex, ParameterValue, MillisecondTime time) override;
    void onBufferUpdate (DataRefIndex index, MillisecondTime time) final;
    void onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue v) final;
    void onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& v) final;
    void onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) final;
    // The class's own name for a tag, else the first that a child gives in member order, else null.
    const char* tagToName (MessageTag tag) final;
    void onTempo (MillisecondTime time, double bpm) final;
    void onTransport (MillisecondTime time, int state) final;
    void onBeatTime (MillisecondTime time, double beats) final;
    void onTimeSignature (MillisecondTime time, int numerator, int denominator) final;
    void onBarBeatUnits (MillisecondTime time, int bars, int beats, double units) final;

    // Re-timing: a writer calls this with its own current time before it writes into the child.
    void syncTime (MillisecondTime time) noexcept override { clock.syncTime (time, engineTime()); }
    MillisecondTime getCurrentTime() const noexcept override { return clock.currentTime; }
    MillisecondTime engineTime() const noexcept;

    const char* patchName() const noexcept { return name; }
    const PatcherClock& timing() const noexcept { return clock; }
    SampleRate sampleRate() const noexcept { return clock.sampleRate; }
    Index maxBlockSize() const noexcept { return maxBlock; }
    // What the class's signal objects are prepared for.
    ProcessSpec processSpec() const noexcept { return {sampleRate(), static_cast<int> (maxBlock)}; }
    // Samples the zero and discard buffers hold: the largest block size prepared so far.
    Index bufferCapacity() const noexcept { return zeroBuffer.size(); }
    Index blockSize() const noexcept { return static_cast<Index> (clock.blockSize); }
    bool isInitialised() const noexcept { return initialised; }
    // How often the class's objects were set up by a prepare (tests check that a plain prepare does not).
    std::uint64_t setupCount() const noexcept { return setups; }

protected:
    // Defaults of the class's own members, run by initialize.
    virtual void initializeMembers() {}
    // DSP set-up of the class's objects at the current rate and maximum block size.
    virtual void setupObjectsForRate() {}
    // The class's signal work over n samples; inputs and outputs are never null.
    virtual void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept;
    // The class's part of a rest of n samples (step 6); by default perform on silence, outputs unheard.
    virtual void restObjects (Index n) noexcept;
    // Clock events scheduled by the class's own objects.
    virtual void onClock (ClockId, bool, ParameterValue) {}
    // The class's own reaction to a message, after re-timing and before its children receive it.
    virtual void handleNumber (MessageTag, MessageTag, ParameterValue) {}
    virtual void handleList (MessageTag, MessageTag, const list&) {}
    virtual void handleBang (MessageTag, MessageTag) {}
    // The names (tags, object paths) the class itself knows; null or "" for any other tag.
    virtual const char* ownName (MessageTag) { return nullptr; }
    // The key of a child's preset under "__sps": its patch name.
    virtual const char* presetKey (const ChildPatcher& child) const noexcept { return child.patchName(); }
    // Re-times to now and, with an engine, schedules the start-up event and restarts each of the
    // class's periodic clocks that is on.
    template <typename... Clocks> void startUpWith (MillisecondTime now, ClockId startupEvent, Clocks&... clocks)
    {
        syncTime (now);
        auto* engine = getEngine();
        if (engine == nullptr)
            return;
        engine->scheduleClockEvent (this, startupEvent, getCurrentTime());
        (restartClock (clocks, *engine), ...);
    }

    // Writes silence to every output: a child whose signal work comes with its own subsystem.
    static void writeSilence (SampleValue* const* outputs, Index numOutputs, Index n) noexcept;
    // A class whose name is built at construction (a list store's path) names itself once it has it.
    void setPatchName (const char* patchName) noexcept { name = patchName; }

    PatcherClock clock;

private:
    template <typename, std::size_t> friend class ChildList;
    // A composite's ChildList names itself as it is constructed.
    void forwardTo (const ChildRange& list) noexcept { children = &list; }
    template <typename F> void forEachChild (F&& f)
    {
        if (children != nullptr)
            for (std::size_t k = 0; k < children->childCount(); ++k)
                f (children->child (k));
    }
    template <typename Clock> void restartClock (Clock& c, EngineInterface& engine)
    {
        if (c.isOn())
            c.setOn (true, engine, this, getCurrentTime());
    }

    const char* name;
    const ChildRange* children = nullptr;
    Index numChannelInputs, numSignalInlets, numChannelOutputs, numSignalOutlets;
    ParameterPublisher* publisher = nullptr;
    ParameterIndex parameterOffset = 0;
    Index maxBlock = 0;
    SignalBuffer zeroBuffer, dummyBuffer;
    bool buffersAllocated = false;
    bool initialised = false;
    std::uint64_t setups = 0;
    std::array<TimedObject*, maxGrandchildren> grandchildren{};
    std::size_t grandchildCount = 0;
};

// A patch object inside a child that keeps its own time (grandchildren and their children). Its owner
// gives it the engine time and the block size, and runs its protocol: initializeMembers with the owner's
// initialisation, setupObjects with the owner's set-up, prepare when the owner's rate
// or block size changes; process is called by the owner's own signal work.
class TimedObject : public virtual TimedPatcher
{
public:
    // Joins the owner's protocol; more than ChildPatcher::maxGrandchildren throws std::length_error.
    explicit TimedObject (ChildPatcher& ownerPatcher) : owner (ownerPatcher) { ownerPatcher.adopt (*this); }
    TimedObject (const TimedObject&) = delete;
    TimedObject& operator= (const TimedObject&) = delete;

    // The steps, empty unless a class has something to do (see ChildPatcher).
    virtual void initializeMembers() {}
    virtual void setupObjects() {}
    virtual void prepare (SampleRate, Index /*maxBlockSize*/) {}
    virtual void process (const SampleValue* const* /*inputs*/, SampleValue* const* /*outputs*/,
                          Index /*n*/) noexcept
    {
    }

    void syncTime (MillisecondTime time) noexcept override
    {
        clock.blockSize = static_cast<int> (owner.blockSize());
        clock.setSampleRate (owner.sampleRate());
        clock.syncTime (time, owner.engineTime());
    }
    MillisecondTime getCurrentTime() const noexcept override { return clock.currentTime; }
    const PatcherClock& timing() const noexcept { return clock; }

protected:
    ChildPatcher& owner;
    PatcherClock clock;
};

} // namespace RNBO
