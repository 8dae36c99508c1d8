#pragma once

// RNBO::CoreObject: owns the engine and the top patcher and is the runtime's only entry for hosts.
//
// Threads
// - process: the audio thread. Never allocates, locks, waits or makes a system call.
// - prepareToProcess, savePresetState, loadPresetState, openParameterInterface, closing an interface,
//   releaseDeferred: any non-audio thread; they may allocate and may wait (sleeping) for the audio
//   thread, never the other way round.
// - parameter reads, setParameterValue, message and preset queueing: any thread, lock-free for the
//   audio thread (the audio thread's own calls go straight into the event queue).
//
// Who runs the patch. One atomic holder word says who may run patch code: nobody, the audio thread
// inside a block, or one non-audio thread exclusively. The audio thread takes it with one compare-and-
// swap at the start of a block and gives it back at the end; it never waits for it. Exclusive holders
// are construction and prepare (which hosts never overlap with processing): they sleep until no block
// runs. Should a block start while one is held anyway, that block is silent and the engine time stays.
//
// Host state save and restore: carried out at a block boundary, by whichever side finds the patch free.
// - No block is coming (none ran since the last prepare, the host said it stopped processing, or the
//   audio has been quiet for the patience, max(250 ms, eight prepared blocks)): the requester takes the
//   patch exclusively and carries the request out itself at once. It waits for nothing.
// - Blocks ran within the patience: the requester posts the request in a slot and sleeps in short steps.
//   The audio thread looks at the slot at the start of each block, before that block's events, and carries
//   a posted request out there: a save fills a preset that the requester prepared as a copy of the last
//   save's shape (the patch rewrites its numbers and texts in place, so nothing allocates), a restore
//   applies the requester's preset (the patch only reads it). If no block comes, the requester takes the
//   request back once the audio has been quiet for the patience: a busy machine's late audio thread never
//   meets a takeover (its block would be silent).
// - A pause the host did not announce may end at any moment: for the patience after a takeover that found
//   one, a request gives the audio a grace of max(50 ms, two prepared blocks) to answer first.
// - The slot's stage (posted, taken, done) is claimed by compare-and-swap, so exactly one side carries a
//   request out. The requester copies and serialises the result afterwards, on its own thread.
// The trade: a takeover holds the patch for the request's own work (a fraction of a millisecond, longer
// on a loaded machine), and audio that starts (after a prepare, after the host's stop, or long after a
// pause) at that very moment meets it: that first block is silent. Waiting for a block that may never come
// instead would cost every host that runs no audio the whole wait.
// So savePresetState returns a consistent snapshot and loadPresetState returns once the state is applied,
// whether audio runs or not, and a host's save or restore never costs running audio a block.
// (Blocks run by the preparing thread, such as a priming second, are not the host's audio: the preparer
// says so with audioStopped.)
//
// Patch notices (parameter changes, preset events, messages) go into each interface's lock-free
// queue and raise its flag; the audio thread tells nobody. The interface's owner polls
// (ParameterEventInterface::pollEvents or hasPendingEvents) on its own thread and drains.
//
// Closing an interface clears its slot and then waits until any block that may have seen it ends.

#include "platform/rnbo/RNBO_Events.h"
#include "platform/rnbo/RNBO_PatcherInterface.h"
#include "platform/rnbo/RNBO_PatcherState.h"

#include <memory>

namespace RNBO
{

class CoreObject;
class Engine;

// A side through which one party (host adapter, editor, ...) sets parameters and receives the patch's
// events. Events for it are queued lock-free and delivered by drainEvents on the caller's thread.
class ParameterEventInterface : public ParameterInterface
{
public:
    enum Type : int
    {
        Asynchronous = 0, // events wait for drainEvents; pollEvents tells the handler they are there
        Host = 1,         // the same delivery; marks the host adapter's own side
    };

    ~ParameterEventInterface() override;

    // Non-audio threads. Whether events arrived since the last drain began.
    bool hasPendingEvents() const noexcept;
    // Non-audio threads. Calls the handler's eventsPending, on the calling thread, when events arrived
    // since the last drain began. The owner calls it periodically (a timer).
    void pollEvents();
    // Non-audio threads. Delivers every queued event to the handler, in order, on the calling thread,
    // except a parameter notice older than this side's newest change of that parameter: the patch made it
    // before that change reached it, so the change stands and the notice is dropped.
    void drainEvents();
    Type getType() const noexcept { return type; }

    // Any thread. setParameterValue that returns the change's place in the one order of acts (see
    // RNBO_Engine.h), or 0 when it was refused: a change of an index the patch does not have, or one made by
    // patch code on the thread that runs the patch while the event queue (pending) is full. Then nothing
    // changed and nothing counts it.
    std::uint64_t queueParameterValue (ParameterIndex index, ParameterValue value,
                                       MillisecondTime time = RNBOTimeNow);
    // Any thread. The place of this side's newest change of the parameter that was queued (0: none).
    std::uint64_t newestChange (ParameterIndex index) const noexcept;
    // Non-audio threads. CoreObject::savePresetState with the acts made before it that have not reached
    // the patch yet (changes from any side, presets) in place of the values they will replace: a save
    // holds the latest act on every parameter.
    PresetPtr savePresetState();

    // ParameterInterface. set... queues a parameter event (RNBOTimeNow: at the next block's start);
    // the patch's resulting notices are not echoed back to this interface.
    ParameterIndex getNumParameters() override;
    const char* getParameterName (ParameterIndex index) override;
    const char* getParameterId (ParameterIndex index) override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) override;
    ParameterValue getParameterValue (ParameterIndex index) override;
    void setParameterValue (ParameterIndex index, ParameterValue value,
                            MillisecondTime time = RNBOTimeNow) override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index,
                                                        ParameterValue normalised) override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) override;

private:
    friend class CoreObject;
    friend class Engine;
    ParameterEventInterface (CoreObject& core, Type type, EventHandler* handler);
    struct Queue;

    CoreObject& core;
    Type type;
    EventHandler* handler;
    std::unique_ptr<Queue> queue;
};

using ParameterEventInterfaceUniquePtr = std::unique_ptr<ParameterEventInterface>;

class CoreObject : public ParameterInterface
{
public:
    // Builds the engine, makes the top patcher with the factory, links and initialises it.
    explicit CoreObject (PatcherFactoryFunctionPtr makePatcher);
    explicit CoreObject (std::unique_ptr<PatcherInterface> patcher);
    ~CoreObject() override;
    CoreObject (const CoreObject&) = delete;
    CoreObject& operator= (const CoreObject&) = delete;

    // Sizes the work buffers and prepares the patcher. May allocate.
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force = false);
    // Non-audio threads: the host runs no block until its next one (it stopped processing, or the blocks
    // run so far were its preparing thread's own), so a save or restore carries itself out at once.
    void audioStopped() noexcept;
    SampleRate getSampleRate() const noexcept;
    Index getMaxBlockSize() const noexcept;
    Index getNumInputChannels() const noexcept;
    Index getNumOutputChannels() const noexcept;
    MillisecondTime getCurrentTime() const noexcept;

    // Applies the events due in this block (each at its time, which the patch turns into a sample offset),
    // runs the patcher in double precision and advances the engine time by n samples. Inputs and outputs
    // may be the same arrays; missing inputs read as silence, outputs beyond the patch's are zeroed.
    // MIDI may be null (and is ignored otherwise). Before the first prepare the outputs are silent.
    void process (const float* const* inputs, Index numInputs, float* const* outputs, Index numOutputs,
                  Index n, const void* midiIn = nullptr, void* midiOut = nullptr) noexcept;
    void process (const double* const* inputs, Index numInputs, double* const* outputs, Index numOutputs,
                  Index n) noexcept;
    // n samples of silence whose output nobody hears, for a caller that rests the patch once its sound
    // has died away: the events fall due and the time moves on as process would have it, and the patch
    // moves on only what moves by itself (PatcherInterface::rest).
    void rest (Index n) noexcept;
    // Audio thread, after process: PatcherInterface::takeHiddenPeak of the blocks run since the last call.
    double takeHiddenPeak() noexcept;

    // Presets. savePresetState/loadPresetState are synchronous, carried out at a block boundary (see
    // above): when loadPresetState returns, the patch holds the preset and the handlers' queues hold its
    // events (SettingBegin, the parameter changes, SettingEnd). When the patch refuses an entry, a
    // PatcherStateError is thrown after the parts applied so far. queuePresetState applies the preset
    // as an event at `time`.
    PresetPtr savePresetState();
    void loadPresetState (const PatcherState& preset);
    // Audio thread: something waits for the next block (queued events, a save or restore), so a caller
    // that rests the patch through silence must run it.
    bool hasWaitingWork() const noexcept;
    void queuePresetState (ConstPresetPtr preset, MillisecondTime time = RNBOTimeNow);

    // Messages into the patch, queued (delivered to the top patcher's on...Message at `time`).
    void sendMessage (MessageTag tag, MessageTag objectId, double value, MillisecondTime time = RNBOTimeNow);
    void sendMessage (MessageTag tag, MessageTag objectId, const list& values,
                      MillisecondTime time = RNBOTimeNow);
    void sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time = RNBOTimeNow);

    // ParameterInterface, any thread. Values are the last the patch reported (mirrored atomically);
    // setParameterValue queues an event (no source: every interface hears the result).
    ParameterIndex getNumParameters() override;
    const char* getParameterName (ParameterIndex index) override;
    const char* getParameterId (ParameterIndex index) override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) override;
    ParameterValue getParameterValue (ParameterIndex index) override;
    void setParameterValue (ParameterIndex index, ParameterValue value,
                            MillisecondTime time = RNBOTimeNow) override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index,
                                                        ParameterValue normalised) override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) override;
    // Index of the parameter whose id is `id`, or INVALID_INDEX.
    ParameterIndex getParameterIndexForID (const char* id);

    // A new side with its own event queue. Non-audio threads; the handler must outlive the interface, and
    // the interface must be closed (destroyed) before the core object.
    ParameterEventInterfaceUniquePtr openParameterInterface (ParameterEventInterface::Type type,
                                                             EventHandler* handler);

    // Any thread: how many events found one of the runtime's queues full since the last call. A side's
    // drain makes good the parameter notices and preset begins and ends among them (it hands over the
    // latest values); a message refused on its way in never reaches the patch. Parameter changes are never
    // refused (the latest of each waits beside the queue).
    std::uint64_t takeDroppedEvents() noexcept;

    // Frees memory that the audio thread handed back (applied presets, delivered lists).
    // Non-audio threads; the adapter's "fileLoadAndDealloc" thread calls it periodically.
    void releaseDeferred() noexcept;

    // The patcher, for code that knows what it is. Touch it only under the rules of this header.
    PatcherInterface& getPatcher() noexcept;
    EngineInterface& getEngine() noexcept;

private:
    friend class ParameterEventInterface;
    std::unique_ptr<Engine> engine;
};

// Base that owns a core object (constructed before and destroyed after whatever derives from it).
class CoreObjectHolder
{
public:
    explicit CoreObjectHolder (PatcherFactoryFunctionPtr makePatcher)
        : rnboObject (std::make_unique<CoreObject> (makePatcher))
    {
    }
    CoreObject& getCoreObject() noexcept { return *rnboObject; }
    const CoreObject& getCoreObject() const noexcept { return *rnboObject; }

protected:
    std::unique_ptr<CoreObject> rnboObject;
};

} // namespace RNBO
