#pragma once

// What a patcher (generated patch class) offers the runtime, and what the runtime offers patch code.
//
// Threads: the engine calls a patcher on one thread at a time. initialize and prepareToProcess run on
// the preparing thread, process and every event-target operation on the audio thread (or on a thread
// that holds the core object's patch lock, see RNBO_CoreObject.h). Patch code calls EngineInterface
// only from inside those calls.

#include "platform/rnbo/RNBO_List.h"
#include "platform/rnbo/RNBO_ParameterInfo.h"
#include "platform/rnbo/RNBO_Types.h"

namespace RNBO
{

class DataRef;
class EngineInterface;
class EngineLink;
class PatcherInterface;
class PatcherState;

// Operations on a patch's parameters. The patcher answers them for its own parameter table; the core
// object and parameter interfaces answer them thread-safely for outside callers.
class ParameterInterface
{
public:
    virtual ~ParameterInterface() = default;
    virtual ParameterIndex getNumParameters() = 0;
    virtual const char* getParameterName (ParameterIndex index) = 0;
    virtual const char* getParameterId (ParameterIndex index) = 0;
    virtual void getParameterInfo (ParameterIndex index, ParameterInfo* info) = 0;
    virtual ParameterValue getParameterValue (ParameterIndex index) = 0;
    virtual void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) = 0;
    virtual ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) = 0;
    virtual ParameterValue convertFromNormalizedParameterValue (ParameterIndex index,
                                                                ParameterValue normalised) = 0;
    virtual ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) = 0;

    // The normalised form, through the conversion above.
    void setParameterValueNormalized (ParameterIndex index, ParameterValue normalised, MillisecondTime time)
    {
        setParameterValue (index, convertFromNormalizedParameterValue (index, normalised), time);
    }
};

// Receiver of queued events. Every operation defaults to doing nothing.
class EventTarget
{
public:
    virtual ~EventTarget() = default;
    virtual void processMidiEvent (MillisecondTime, int /*port*/, const std::uint8_t* /*data*/,
                                   Index /*length*/)
    {
    }
    virtual void processClockEvent (MillisecondTime /*time*/, ClockId /*id*/, bool /*hasValue*/,
                                    ParameterValue /*value*/)
    {
    }
    virtual void onNormalisedParameterEvent (ParameterIndex, ParameterValue, MillisecondTime) {}
    virtual void onParameterEvent (ParameterIndex, ParameterValue, MillisecondTime) {}
    virtual void onOutletEvent (EngineLink* /*sender*/, OutletIndex, ParameterValue, MillisecondTime) {}
    virtual void onBufferUpdate (DataRefIndex, MillisecondTime) {}
    virtual void onNumberMessage (MessageTag /*tag*/, MessageTag /*objectId*/, MillisecondTime,
                                  ParameterValue)
    {
    }
    virtual void onListMessage (MessageTag /*tag*/, MessageTag /*objectId*/, MillisecondTime, const list&) {}
    virtual void onBangMessage (MessageTag /*tag*/, MessageTag /*objectId*/, MillisecondTime) {}
    virtual void onTempo (MillisecondTime, double /*bpm*/) {}
    virtual void onTransport (MillisecondTime, int /*state*/) {}
    virtual void onBeatTime (MillisecondTime, double /*beats*/) {}
    virtual void onTimeSignature (MillisecondTime, int /*numerator*/, int /*denominator*/) {}
    virtual void onBarBeatUnits (MillisecondTime, int /*bars*/, int /*beats*/, double /*units*/) {}
    // Runs the parameter's setter again with its current value (engine's parameter re-send).
    virtual void repeatParameterValue (ParameterIndex, MillisecondTime) {}
};

class PatcherEventTarget : public EventTarget
{
};

// What patch code may ask of the engine.
class EngineInterface
{
public:
    virtual ~EngineInterface() = default;

    // Time of the block being processed (between blocks: of the next block), in milliseconds.
    virtual MillisecondTime getCurrentTime() = 0;

    // Clock events are delivered to target->processClockEvent at `time`; FIFO with every other event of
    // the same time.
    virtual void scheduleClockEvent (EventTarget* target, ClockId id, MillisecondTime time) = 0;
    virtual void scheduleClockEventWithValue (EventTarget* target, ClockId id, MillisecondTime time,
                                              ParameterValue value) = 0;
    // Removes pending clock events of target with that id (and, for the WithValue form, that value);
    // with execute they are delivered now, in their order, instead of being dropped.
    virtual void flushClockEvents (EventTarget* target, ClockId id, bool execute) = 0;
    virtual void flushClockEventsWithValue (EventTarget* target, ClockId id, ParameterValue value,
                                            bool execute) = 0;

    // Re-sends a parameter's value at `time`: the top patcher's repeatParameterValue runs then.
    virtual void scheduleParameterBang (ParameterIndex index, MillisecondTime time) = 0;

    // Notices from the patch. notifyParameterValueChanged tells every parameter interface (ignoreValue:
    // the value is not meaningful); presetTouched is dropped while a preset is being applied;
    // sendDataRefUpdated queues a buffer update (top patcher's onBufferUpdate) for that data reference.
    virtual void notifyParameterValueChanged (ParameterIndex index, ParameterValue value,
                                              bool ignoreValue) = 0;
    virtual void presetTouched() = 0;
    virtual void sendDataRefUpdated (DataRefIndex index) = 0;

    // Output of the patch towards the top patcher's onOutletEvent (at the current time plus offset).
    virtual void sendOutlet (EngineLink* sender, OutletIndex index, ParameterValue value,
                             SampleIndex sampleOffset) = 0;
    // Messages the patch sends out to the handlers (outports).
    virtual void sendNumMessage (MessageTag tag, MessageTag objectId, ParameterValue value,
                                 MillisecondTime time) = 0;
    virtual void sendListMessage (MessageTag tag, MessageTag objectId, const list& values,
                                  MillisecondTime time) = 0;
    virtual void sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) = 0;
};

class EngineLink
{
public:
    virtual ~EngineLink() = default;
    virtual EngineInterface* getEngine() const = 0;
};

class ProbingInterface
{
public:
    virtual ~ProbingInterface() = default;
    virtual void probe() {}
};

// Descriptor of a message (inport/outport) of a patcher.
enum MessageKind : int
{
    MessageKindInport = 0,
    MessageKindOutport = 1,
    MessageKindNone = 2,
};

struct MessageInfo
{
    const char* tag = "";
    MessageKind kind = MessageKindNone;
};

// The interface the engine drives. Generated classes usually derive from PatcherInterfaceImpl.
class PatcherInterface : public ParameterInterface
{
public:
    // Called once after construction, before the first prepare; may schedule events through the engine.
    virtual void initialize() = 0;
    virtual void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) = 0;
    // Inputs and outputs are distinct double arrays of at least n samples (never null).
    virtual void process (ConstSignalArray inputs, Index numInputs, SignalArray outputs, Index numOutputs,
                          Index n) = 0;
    // Lets n samples of silence go by (inputs zero, outputs unheard) for a caller that rests the patch
    // through a long silence, once its signals have died away. A patcher that can leaves its signal state
    // as it stands and moves on only what moves by itself (phases, noise generators, ramps and glides in
    // flight, its clock), exactly as n samples of silence would; false when it cannot, and the caller then
    // runs process on silence.
    virtual bool rest (Index /*n*/) { return false; }
    // The largest magnitude, over the blocks processed since the last call, of sound the patch still
    // carries and may yet give out though its outputs need not show it (a wet signal held behind a
    // dry/wet mix or a bypass), then starts over. A caller that rests the patch judges it besides the
    // outputs. 0 for a patcher whose outputs show everything it carries.
    virtual double takeHiddenPeak() noexcept { return 0.0; }

    virtual Index getNumInputChannels() = 0;
    virtual Index getNumOutputChannels() = 0;
    virtual Index getNumMidiInputPorts() { return 0; }
    virtual Index getNumMidiOutputPorts() { return 0; }

    // Links the patcher to its engine (and a child to its parent; the top patcher gets none).
    virtual void setEngineAndPatcher (EngineInterface* engine, PatcherInterface* parent) = 0;
    // Where the engine delivers the patcher's queued events.
    virtual EventTarget* getPatcherEventTarget() = 0;

    virtual void savePresetState (PatcherState& state) = 0;
    virtual void loadPresetState (MillisecondTime time, const PatcherState& state) = 0;

    virtual DataRefIndex getNumDataRefs() { return 0; }
    virtual DataRef* getDataRef (DataRefIndex) { return nullptr; }
    virtual const char* tagToName (MessageTag) { return ""; }
    virtual MessageIndex getNumMessages() { return 0; }
    virtual MessageInfo getMessageInfo (MessageIndex) { return {}; }
};

// Base of generated patcher classes: engine link, event-target defaults that route parameter events to
// the setters, and the parent link of children.
class PatcherInterfaceImpl : public PatcherInterface, public PatcherEventTarget, public EngineLink
{
public:
    void setEngineAndPatcher (EngineInterface* engine, PatcherInterface* parent) override
    {
        engineLink = engine;
        parent_ = parent;
    }
    EngineInterface* getEngine() const override { return engineLink; }
    PatcherInterface* getParentPatcher() const noexcept { return parent_; }
    EventTarget* getPatcherEventTarget() override { return this; }

    void onParameterEvent (ParameterIndex index, ParameterValue value, MillisecondTime time) override
    {
        setParameterValue (index, value, time);
    }
    void onNormalisedParameterEvent (ParameterIndex index, ParameterValue normalised,
                                     MillisecondTime time) override
    {
        setParameterValue (index, convertFromNormalizedParameterValue (index, normalised), time);
    }
    void repeatParameterValue (ParameterIndex index, MillisecondTime time) override
    {
        setParameterValue (index, getParameterValue (index), time);
    }

private:
    EngineInterface* engineLink = nullptr;
    PatcherInterface* parent_ = nullptr;
};

// Makes a new top patcher, owned by the caller (deleted through PatcherInterface).
using PatcherFactoryFunctionPtr = PatcherInterface* (*)();

} // namespace RNBO
