/*
 * Builds an Engine around the patcher that a factory makes, initializes the patch while holding it
 * exclusively, and then turns each host call into engine work. Audio calls run the patch only when
 * the engine can be taken for audio, and give silence otherwise. Parameter sets, messages and
 * presets become QueuedEvents passed to Engine::schedule; a list or preset payload is
 * heap-allocated and deleted here when scheduling refuses it. ParameterEventInterface is one
 * listener's outgoing queue, which the engine fills and drainEvents empties into the handler.
 * While draining, it drops parameter notices older than this side's own newest change and replays
 * notices it lost from the engine's latest values.
 */
#include "platform/rnbo/RNBO_CoreObject.h"

#include "platform/rnbo/RNBO_Engine.h"

#include <cstring>

namespace RNBO
{

namespace
{
// Holds the patch for a non-audio caller that runs patch code while no block runs (construction,
// prepare), freeing handed-back memory first.
class ExclusiveSection
{
public:
    explicit ExclusiveSection (Engine& e) : engine (e)
    {
        engine.releaseDeferred();
        engine.takeExclusive();
    }
    // The hold is given back in the destructor, so it is released even when the patch code run
    // inside the section throws.
    ~ExclusiveSection() { engine.giveBack(); }
    // Copying is deleted so that each take is matched by exactly one giveBack.
    ExclusiveSection (const ExclusiveSection&) = delete;
    ExclusiveSection& operator= (const ExclusiveSection&) = delete;

private:
    Engine& engine;
};

std::unique_ptr<PatcherInterface> makeWith (PatcherFactoryFunctionPtr makePatcher)
{
    // A null factory is refused before any Engine is built; the raw pointer the factory returns is
    // owned by the unique_ptr from then on.
    if (makePatcher == nullptr)
        throw std::invalid_argument ("no patcher factory");
    return std::unique_ptr<PatcherInterface> (makePatcher());
}
} // namespace

// --- ParameterEventInterface ---

ParameterEventInterface::ParameterEventInterface (CoreObject& c, Type t, EventHandler* h)
    : core (c), type (t), handler (h),
      queue (std::make_unique<Queue> (Engine::outgoingCapacity, c.engine->getNumParameters()))
{
}

ParameterEventInterface::~ParameterEventInterface()
{
    // Returns once no block that may still queue into this interface is running.
    core.engine->removeInterface (this);
}

bool ParameterEventInterface::hasPendingEvents() const noexcept
{
    // Only reads the flag and dequeues nothing, so it can be called often without changing what a
    // later drain delivers.
    return queue->hasNew.load (std::memory_order_acquire);
}

void ParameterEventInterface::pollEvents()
{
    // Delivers nothing itself: it only tells the handler through eventsPending that drainEvents
    // has work.
    if (queue->hasNew.load (std::memory_order_acquire) && handler != nullptr)
        handler->eventsPending();
}

void ParameterEventInterface::drainEvents()
{
    // Keeps two drains from splitting the queue between them and interleaving their handler calls.
    std::lock_guard<std::mutex> guard (queue->drainMutex);
    // Cleared before reading: an event queued during the drain raises it again.
    queue->hasNew.store (false, std::memory_order_release);
    OutgoingEvent event;
    while (queue->events.try_dequeue (event))
    {
        // Without a handler the events are still dequeued, so the queue empties and cannot fill
        // up.
        if (handler == nullptr)
            continue;
        switch (event.kind)
        {
        case OutgoingEvent::Kind::Parameter:
            // Drops an echo older than this side's own newest change. Example: this side set
            // parameter 3 at act 12, and a notice with act 9 arrives; 9 < 12, so it is skipped. A
            // notice with act 12 or later is delivered.
            if (event.parameter.getAct() >= newestChange (event.parameter.getIndex()))
                handler->parameterEventArrived (event.parameter);
            break;
        case OutgoingEvent::Kind::Message:
            handler->messageEventArrived (event.message);
            break;
        case OutgoingEvent::Kind::Preset:
            handler->presetEventArrived (event.preset);
            break;
        }
    }
    // A preset's lost begin or end, in the pair's order around the values handed over below; both are read
    // at once, so they are one pair's.
    const int missedPreset = queue->missedPreset.exchange (0, std::memory_order_acq_rel);
    const bool presetBegin = (missedPreset & Queue::presetBegin) != 0;
    const bool presetEnd = (missedPreset & Queue::presetEnd) != 0;
    // One timestamp serves both the replayed begin and end, so the pair brackets the replayed
    // values with the same time.
    const auto now = core.getCurrentTime();
    if (presetBegin && handler != nullptr)
        handler->presetEventArrived (PresetEvent (PresetEvent::SettingBegin, now));
    // Read after the queue: what the patch holds now is at least as new as any notice queued before.
    if (queue->anyMissed.exchange (false, std::memory_order_acq_rel))
        for (ParameterIndex index = 0; index < queue->count; ++index)
        {
            // Each flag is cleared as it is read, so a missed index is replayed once, and the
            // flags are cleared even when there is no handler.
            if (!queue->missed[static_cast<std::size_t> (index)].exchange (false, std::memory_order_acq_rel) ||
                handler == nullptr)
                continue;
            // The engine's latest notice for the index stands in for the lost ones and passes the
            // same stale-change filter as queued notices.
            const auto notice = core.engine->latestNotice (index);
            if (notice.getAct() >= newestChange (index))
                handler->parameterEventArrived (notice);
        }
    if (presetEnd && handler != nullptr)
        handler->presetEventArrived (PresetEvent (PresetEvent::SettingEnd, now));
}

std::uint64_t ParameterEventInterface::newestChange (ParameterIndex index) const noexcept
{
    // An index this queue does not track counts as 0, so every notice for it passes the filter.
    return queue->has (index) ? queue->newest[static_cast<std::size_t> (index)].load() : 0;
}

PresetPtr ParameterEventInterface::savePresetState()
{
    return core.engine->savePreset (true);
}

ParameterIndex ParameterEventInterface::getNumParameters()
{
    return core.getNumParameters();
}

const char* ParameterEventInterface::getParameterName (ParameterIndex index)
{
    return core.getParameterName (index);
}

const char* ParameterEventInterface::getParameterId (ParameterIndex index)
{
    return core.getParameterId (index);
}

void ParameterEventInterface::getParameterInfo (ParameterIndex index, ParameterInfo* info)
{
    core.getParameterInfo (index, info);
}

ParameterValue ParameterEventInterface::getParameterValue (ParameterIndex index)
{
    return core.getParameterValue (index);
}

void ParameterEventInterface::setParameterValue (ParameterIndex index, ParameterValue value,
                                                 MillisecondTime time)
{
    // The act that queueParameterValue returns is dropped here; callers that need it call
    // queueParameterValue directly.
    queueParameterValue (index, value, time);
}

std::uint64_t ParameterEventInterface::queueParameterValue (ParameterIndex index, ParameterValue value,
                                                            MillisecondTime time)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::Parameter;
    event.id = index;
    event.value = value;
    event.time = time;
    event.source = this;
    // Setting source to this interface marks the change as this side's; schedule returns its act,
    // or 0 when the event is refused.
    const auto act = core.engine->schedule (event);
    // Counted once queued: a refused change leaves the side's newest change where it was. Threads that set
    // one parameter at once keep the later place.
    if (act != 0 && queue->has (index))
    {
        auto& newest = queue->newest[static_cast<std::size_t> (index)];
        auto seen = newest.load();
        // Keeps the largest act: if another thread has stored 15 while this one holds 14, seen
        // becomes 15 and the loop ends without storing. A spurious failure of the weak exchange
        // reloads seen and retries.
        while (seen < act && !newest.compare_exchange_weak (seen, act))
        {
        }
    }
    return act;
}

ParameterValue ParameterEventInterface::convertToNormalizedParameterValue (ParameterIndex index,
                                                                           ParameterValue value)
{
    return core.convertToNormalizedParameterValue (index, value);
}

ParameterValue ParameterEventInterface::convertFromNormalizedParameterValue (ParameterIndex index,
                                                                             ParameterValue normalised)
{
    return core.convertFromNormalizedParameterValue (index, normalised);
}

ParameterValue ParameterEventInterface::constrainParameterValue (ParameterIndex index, ParameterValue value)
{
    return core.constrainParameterValue (index, value);
}

// --- CoreObject ---

CoreObject::CoreObject (PatcherFactoryFunctionPtr makePatcher) : CoreObject (makeWith (makePatcher)) {}

CoreObject::CoreObject (std::unique_ptr<PatcherInterface> patcher)
    : engine (std::make_unique<Engine> (std::move (patcher)))
{
    // The section lasts until the constructor ends, so linking, initialize and the value reports
    // all run while the patch is held.
    ExclusiveSection section (*engine);
    auto& p = engine->getPatcher();
    // The top patcher has no parent patcher.
    p.setEngineAndPatcher (engine.get(), nullptr);
    p.initialize();
    // Reports to the engine each value the patch holds after initialize, before any block has run.
    for (ParameterIndex i = 0; i < engine->getNumParameters(); ++i)
        engine->notifyParameterValueChanged (i, p.getParameterValue (i), false);
    // Runs after initialize and the value reports.
    engine->refreshSaveShape();
}

CoreObject::~CoreObject() = default;

void CoreObject::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    // Prepare runs patch code, so it takes the same exclusive hold as construction.
    ExclusiveSection section (*engine);
    engine->prepare (sampleRate, maxBlockSize, force);
}

void CoreObject::audioStopped() noexcept
{
    engine->audioStopped();
}

SampleRate CoreObject::getSampleRate() const noexcept
{
    return engine->getSampleRate();
}

Index CoreObject::getMaxBlockSize() const noexcept
{
    return engine->getMaxBlockSize();
}

Index CoreObject::getNumInputChannels() const noexcept
{
    return engine->getNumInputs();
}

Index CoreObject::getNumOutputChannels() const noexcept
{
    return engine->getNumOutputs();
}

MillisecondTime CoreObject::getCurrentTime() const noexcept
{
    return engine->getTimeAnyThread();
}

// Runs one host block while holding the patch; false (nothing run) when it cannot be held.
template <typename Run> static bool runHeld (Engine& engine, Run&& run) noexcept
{
    // The patch is held only by code that already runs it (a re-entrant call), by a prepare (which the host
    // never overlaps with processing) or by a save or restore that found no blocks running for a while:
    // then this block cannot run the patch.
    if (engine.holdsLock() || !engine.takeForAudio())
        return false;
    engine.answerRequest(); // at the boundary before this block
    run();
    // The block is marked done before the hold is given back.
    engine.blockDone();
    engine.giveBack();
    return true;
}

template <typename Sample>
static void processWith (Engine& engine, const Sample* const* inputs, Index numInputs, Sample* const* outputs,
                         Index numOutputs, Index n) noexcept
{
    // When the patch could not be held, each non-null output channel is cleared. Example: n = 512
    // float samples clears 2048 bytes per channel.
    if (!runHeld (engine, [&] { engine.processLocked (inputs, numInputs, outputs, numOutputs, n); }))
        for (Index c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                std::memset (outputs[c], 0, n * sizeof (Sample));
}

void CoreObject::process (const float* const* inputs, Index numInputs, float* const* outputs,
                          Index numOutputs, Index n, const void*, void*) noexcept
{
    processWith (*engine, inputs, numInputs, outputs, numOutputs, n);
}

void CoreObject::process (const double* const* inputs, Index numInputs, double* const* outputs,
                          Index numOutputs, Index n) noexcept
{
    processWith (*engine, inputs, numInputs, outputs, numOutputs, n);
}

void CoreObject::rest (Index n) noexcept
{
    // Rest writes no output, so a block that could not be held needs no clearing and the result is
    // ignored.
    runHeld (*engine, [&] { engine->restLocked (n); });
}

double CoreObject::takeHiddenPeak() noexcept
{
    return engine->getPatcher().takeHiddenPeak();
}

std::uint64_t CoreObject::takeDroppedEvents() noexcept
{
    return engine->takeDroppedEvents();
}

bool CoreObject::hasWaitingWork() const noexcept
{
    return engine->hasWaitingWork();
}

PresetPtr CoreObject::savePresetState()
{
    // Memory handed back is released on this thread before the save runs.
    engine->releaseDeferred();
    return engine->savePreset();
}

void CoreObject::loadPresetState (const PatcherState& preset)
{
    engine->releaseDeferred();
    engine->loadPreset (preset);
}

void CoreObject::queuePresetState (ConstPresetPtr preset, MillisecondTime time)
{
    // A null preset is ignored and nothing is queued.
    if (preset == nullptr)
        return;
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::Preset;
    event.time = time;
    // The event carries a heap pointer to the shared preset pointer; if schedule returns 0, it is
    // deleted here, and otherwise it stays with the queued event.
    event.payload = new ConstPresetPtr (std::move (preset));
    if (!engine->schedule (event))
        delete static_cast<ConstPresetPtr*> (event.payload);
}

void CoreObject::sendMessage (MessageTag tag, MessageTag objectId, double value, MillisecondTime time)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::NumberMessage;
    event.tag = tag;
    event.objectId = objectId;
    event.value = value;
    event.time = time;
    // Number and bang messages carry no payload, so a refused schedule needs no cleanup.
    engine->schedule (event);
}

void CoreObject::sendMessage (MessageTag tag, MessageTag objectId, const list& values, MillisecondTime time)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::ListMessage;
    event.tag = tag;
    event.objectId = objectId;
    event.time = time;
    event.payload = new list (values);
    if (!engine->schedule (event))
        delete static_cast<list*> (event.payload);
}

void CoreObject::sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::BangMessage;
    event.tag = tag;
    event.objectId = objectId;
    event.time = time;
    engine->schedule (event);
}

ParameterIndex CoreObject::getNumParameters()
{
    return engine->getNumParameters();
}

// Names, ids, infos and the conversions are pure table look-ups in the patch: safe from any thread.
const char* CoreObject::getParameterName (ParameterIndex index)
{
    return engine->getPatcher().getParameterName (index);
}

const char* CoreObject::getParameterId (ParameterIndex index)
{
    return engine->getPatcher().getParameterId (index);
}

void CoreObject::getParameterInfo (ParameterIndex index, ParameterInfo* info)
{
    engine->getPatcher().getParameterInfo (index, info);
}

ParameterValue CoreObject::getParameterValue (ParameterIndex index)
{
    // The value comes from the engine's mirrored copy rather than from the patch.
    return engine->getMirroredValue (index);
}

void CoreObject::setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::Parameter;
    event.id = index;
    event.value = value;
    event.time = time;
    // No source is set, unlike the interface version, so no interface records this change as its
    // own newest.
    engine->schedule (event);
}

ParameterValue CoreObject::convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value)
{
    return engine->getPatcher().convertToNormalizedParameterValue (index, value);
}

ParameterValue CoreObject::convertFromNormalizedParameterValue (ParameterIndex index,
                                                                ParameterValue normalised)
{
    return engine->getPatcher().convertFromNormalizedParameterValue (index, normalised);
}

ParameterValue CoreObject::constrainParameterValue (ParameterIndex index, ParameterValue value)
{
    return engine->getPatcher().constrainParameterValue (index, value);
}

ParameterIndex CoreObject::getParameterIndexForID (const char* id)
{
    if (id == nullptr)
        return INVALID_INDEX;
    // A linear search that returns the first matching id; null ids are skipped, and an id with no
    // match gives INVALID_INDEX.
    for (ParameterIndex i = 0; i < engine->getNumParameters(); ++i)
        if (const char* candidate = getParameterId (i);
            candidate != nullptr && std::strcmp (candidate, id) == 0)
            return i;
    return INVALID_INDEX;
}

ParameterEventInterfaceUniquePtr CoreObject::openParameterInterface (ParameterEventInterface::Type type,
                                                                     EventHandler* handler)
{
    ParameterEventInterfaceUniquePtr iface (new ParameterEventInterface (*this, type, handler));
    // The interface is registered once it is fully built; its destructor removes it again.
    engine->addInterface (iface.get());
    return iface;
}

// Frees memory that has been handed back, on the calling thread.
void CoreObject::releaseDeferred() noexcept
{
    engine->releaseDeferred();
}

PatcherInterface& CoreObject::getPatcher() noexcept
{
    return engine->getPatcher();
}

EngineInterface& CoreObject::getEngine() noexcept
{
    return *engine;
}

} // namespace RNBO
