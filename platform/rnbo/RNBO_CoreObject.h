#pragma once

// RNBO::CoreObject: owns the engine and the top patcher and is the runtime's only entry for hosts.
//
// Threads
// - process: the audio thread. Never allocates, never blocks (see the patch lock below).
// - prepareToProcess, savePresetState, loadPresetState, openParameterInterface, releaseDeferred: any
//   non-audio thread; they may allocate and wait for the audio thread's current block.
// - parameter reads, setParameterValue, message and preset queueing: any thread, lock-free for the
//   audio thread (the audio thread's own calls go straight into the event queue).
//
// The patch lock. Everything that runs patch code (process, prepare, preset save/load, opening and
// closing interfaces) holds one mutex. The audio thread only try-locks it and spins for at most a
// quarter of the block's duration; if it still cannot have it, the block is output as silence and the
// engine time does not advance. The other holders keep it only for the patch work itself (no I/O, no
// waiting), so a host's state save or restore costs the audio thread at most one silent block.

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
        Asynchronous = 0, // events wait for drainEvents; eventsPending tells the handler they are there
        Host = 1,         // the same delivery; marks the host adapter's own side
    };

    ~ParameterEventInterface() override;

    // Non-audio threads. Delivers every queued event to the handler, in order, on the calling thread.
    void drainEvents();
    Type getType() const noexcept { return type; }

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

    // Presets. savePresetState/loadPresetState are synchronous (they take the patch lock): when
    // loadPresetState returns, the patch holds the preset and the handlers' queues hold its events
    // (SettingBegin, the parameter changes, SettingEnd). A PatcherStateError from the patch propagates
    // after the parts applied so far. queuePresetState applies the preset as an event at `time`.
    PresetPtr savePresetState();
    void loadPresetState (const PatcherState& preset);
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
