#include "platform/rnbo/RNBO_Engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace RNBO
{

namespace
{
// Heap order: the earliest time first, then the earliest scheduled.
bool later (const QueuedEvent& a, const QueuedEvent& b) noexcept
{
    if (a.time != b.time)
        return a.time > b.time;
    return a.order > b.order;
}

// How often a waiting non-audio thread looks again.
constexpr auto pollInterval = std::chrono::microseconds (100);

Engine::Clock::duration seconds (double s)
{
    return std::chrono::duration_cast<Engine::Clock::duration> (std::chrono::duration<double> (s));
}
} // namespace

std::size_t LatestChange::tryClaim() noexcept
{
    const auto start = nextCell.fetch_add (1, std::memory_order_relaxed);
    for (std::size_t k = 0; k < numCells; ++k)
    {
        const auto index = (start + k) % numCells;
        std::uint64_t expected = 0;
        if (cells[index].act.load (std::memory_order_relaxed) == 0 &&
            cells[index].act.compare_exchange_strong (expected, busy, std::memory_order_acquire,
                                                      std::memory_order_relaxed))
            return index;
    }
    return noCell;
}

void LatestChange::fill (std::size_t index, const Change& change) noexcept
{
    auto& cell = cells[index];
    // The claim (busy) before the fields: a reader that sees one of them sees the cell's act changed.
    std::atomic_thread_fence (std::memory_order_release);
    cell.time.store (change.time, std::memory_order_relaxed);
    cell.now.store (change.now, std::memory_order_relaxed);
    cell.value.store (change.value, std::memory_order_relaxed);
    cell.source.store (change.source, std::memory_order_relaxed);
    cell.act.store (change.act, std::memory_order_release);
}

void LatestChange::publish (std::size_t index, std::uint64_t act) noexcept
{
    const auto mine = act << cellBits | index;
    auto seen = latest.load (std::memory_order_relaxed);
    while ((seen >> cellBits) < act)
        if (latest.compare_exchange_weak (seen, mine, std::memory_order_acq_rel, std::memory_order_relaxed))
        {
            // The cell latest named is this writer's to free now, and nobody else's.
            if ((seen >> cellBits) != 0)
                cells[seen & (numCells - 1)].act.store (0, std::memory_order_release);
            return;
        }
    cells[index].act.store (0, std::memory_order_release); // a later change is latest already
}

bool LatestChange::read (std::uint64_t after, Change& change) const noexcept
{
    const auto packed = latest.load (std::memory_order_acquire);
    change = Change{};
    if ((packed >> cellBits) <= after)
        return true;
    const auto& cell = cells[packed & (numCells - 1)];
    // Whole when the cell holds latest's act before and after the fields: it is freed, claimed and filled
    // again only after latest moved past it.
    const auto act = cell.act.load (std::memory_order_acquire);
    change.time = cell.time.load (std::memory_order_relaxed);
    change.now = cell.now.load (std::memory_order_relaxed);
    change.value = cell.value.load (std::memory_order_relaxed);
    change.source = cell.source.load (std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_acquire);
    if (act != packed >> cellBits || cell.act.load (std::memory_order_relaxed) != act)
        return false;
    change.act = act;
    return true;
}

Engine::Engine (std::unique_ptr<PatcherInterface> patcherToRun)
    : patcher (std::move (patcherToRun)), incoming (incomingCapacity), releaseQueue (releaseCapacity)
{
    if (patcher == nullptr)
        throw std::invalid_argument ("the patcher factory made no patcher");
    pending.reserve (pendingCapacity);
    top = patcher->getPatcherEventTarget();
    numInputs = patcher->getNumInputChannels();
    numOutputs = patcher->getNumOutputChannels();
    numParameters = std::max<ParameterIndex> (patcher->getNumParameters(), 0);
    mirror = std::make_unique<std::atomic<ParameterValue>[]> (static_cast<std::size_t> (numParameters));
    latestActs = std::make_unique<std::atomic<std::uint64_t>[]> (static_cast<std::size_t> (numParameters));
    noticeAct = std::make_unique<std::atomic<std::uint64_t>[]> (static_cast<std::size_t> (numParameters));
    noticeSeq = std::make_unique<std::atomic<std::uint32_t>[]> (static_cast<std::size_t> (numParameters));
    latestChanges = std::make_unique<LatestChange[]> (static_cast<std::size_t> (numParameters));
    latestChangeTaken.assign (static_cast<std::size_t> (numParameters), 0);
    waitingAct.assign (static_cast<std::size_t> (numParameters), 0);
    waitingValue.assign (static_cast<std::size_t> (numParameters), 0.0);
}

Engine::~Engine()
{
    patcher.reset();
    for (auto& event : pending)
        freePayload (event.kind, event.payload);
    QueuedEvent event;
    while (incoming.try_dequeue (event))
        freePayload (event.kind, event.payload);
    releaseDeferred();
}

bool Engine::tryTake (int who) noexcept
{
    int expected = Free;
    if (!holder.compare_exchange_strong (expected, who, std::memory_order_acquire))
        return false;
    holderThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    holdChanges.fetch_add (1, std::memory_order_release);
    return true;
}

bool Engine::takeForAudio() noexcept
{
    return tryTake (Audio);
}

void Engine::takeExclusive()
{
    while (!tryTake (Exclusive))
        std::this_thread::sleep_for (pollInterval);
}

void Engine::giveBack() noexcept
{
    holderThread.store (std::thread::id(), std::memory_order_relaxed);
    holdChanges.fetch_add (1, std::memory_order_release);
    holder.store (Free, std::memory_order_release);
}

bool Engine::holdsLock() const noexcept
{
    // Only the holder writes its own id, and clears it before it gives back.
    return holderThread.load (std::memory_order_relaxed) == std::this_thread::get_id();
}

void Engine::answerRequest() noexcept
{
    if (requestStage.load (std::memory_order_acquire) != Posted)
        return;
    int expected = Posted;
    if (!requestStage.compare_exchange_strong (expected, Taken, std::memory_order_acq_rel))
        return;
    carryOut();
    requestStage.store (Done, std::memory_order_release);
}

void Engine::blockDone() noexcept
{
    // The same clock read as the processor's block timing makes here (through the vDSO where the clock
    // source allows). Stamped before the count: whoever sees the count sees this stamp or a later one.
    lastBlockEnd.store (Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    audioRunning.store (true, std::memory_order_relaxed);
    blocksRun.fetch_add (1, std::memory_order_release);
}

void Engine::audioStopped() noexcept
{
    audioRunning.store (false, std::memory_order_relaxed);
    pauseTakenOver.store (never, std::memory_order_relaxed);
}

void Engine::carryOut() noexcept
{
    try
    {
        if (request.save != nullptr)
        {
            patcher->savePresetState (*request.save);
            if (request.withWaitingActs)
                putWaitingActs (*request.save);
        }
        // A restore takes its place in the order here, where it takes effect: what was made before it
        // and waits in the queue is older, what comes after it is newer.
        if (request.load != nullptr)
            applyPreset (*request.load, blockTime, nextOrder.fetch_add (1));
    }
    catch (...)
    {
        // The preset stops where the patch refused it; the requester reports it on its own thread.
        request.refused = true;
    }
}

Engine::Clock::duration Engine::patience() const noexcept
{
    // A running host calls at least once per prepared block. Taking a quiet much longer than that for a stop
    // keeps a busy machine's late audio thread from meeting a takeover (its block would be silent).
    return seconds (std::max (0.25, 8.0 * preparedBlockSeconds()));
}

Engine::Clock::duration Engine::grace() const noexcept
{
    return seconds (std::max (0.05, 2.0 * preparedBlockSeconds()));
}

double Engine::preparedBlockSeconds() const noexcept
{
    const SampleRate rate = sampleRate.load();
    return rate > 0 ? static_cast<double> (maxBlockSize.load()) / rate : 0.0;
}

Engine::Clock::time_point Engine::takeoverTime (Clock::time_point posted, Clock::time_point now,
                                                bool& waitingOutQuiet) const noexcept
{
    auto due = now;
    // Blocks of the host's audio ran, and the host did not say it stopped: until the audio has been quiet
    // for the patience, the audio thread answers at its next boundary.
    if (audioRunning.load (std::memory_order_relaxed))
    {
        const Clock::time_point last{Clock::duration (lastBlockEnd.load (std::memory_order_relaxed))};
        if (now - last < patience())
        {
            due = last + patience();
            waitingOutQuiet = true;
        }
    }
    // Audio that paused without a word was found paused a moment ago, and a pause may end at any moment:
    // the first block after it answers a request made meanwhile if it comes within the grace.
    const auto paused = pauseTakenOver.load (std::memory_order_relaxed);
    if (paused != never && now - Clock::time_point{Clock::duration (paused)} < patience())
        due = std::max (due, posted + grace());
    return due;
}

void Engine::runRequest (const Request& r)
{
    request = r;
    if (holdsLock())
    {
        // Patch code on the thread that runs the patch: nobody else can answer.
        carryOut();
        if (request.refused)
            throw PatcherStateError ("the patch refused an entry of the preset");
        return;
    }

    // Carried out here at once when no block is coming: the host never ran audio since its prepare, said it
    // stopped, or its audio has been quiet for the patience. Otherwise posted to the audio thread, which
    // carries it out at its next block's boundary, and taken back only once the audio has stayed quiet.
    const auto start = Clock::now();
    bool posted = false;
    bool waitingOutQuiet = false;
    for (;;)
    {
        if (posted && requestStage.load (std::memory_order_acquire) == Done)
            break;
        // The clock before the blocks: a look delayed between the two reads still sees the blocks run
        // meanwhile, so a busy machine's pause of this thread is never taken for a quiet of the audio.
        const auto now = Clock::now();
        const auto seen = blocksRun.load (std::memory_order_acquire);
        if (now >= takeoverTime (start, now, waitingOutQuiet) && tryTake (Exclusive))
        {
            // A block that ended after the look means audio runs after all: it answers instead.
            bool ours = blocksRun.load (std::memory_order_acquire) == seen;
            int expected = Posted;
            if (ours && posted)
                ours = requestStage.compare_exchange_strong (expected, Taken, std::memory_order_acq_rel);
            if (ours)
            {
                if (waitingOutQuiet)
                    pauseTakenOver.store (now.time_since_epoch().count(), std::memory_order_relaxed);
                carryOut();
                if (posted)
                    requestStage.store (Done, std::memory_order_release);
            }
            giveBack();
            if (ours)
                break;
            continue;
        }
        if (!posted)
        {
            requestStage.store (Posted, std::memory_order_release);
            posted = true;
            continue;
        }
        std::this_thread::sleep_for (pollInterval);
    }
    if (posted)
        requestStage.store (NoRequest, std::memory_order_relaxed);
    if (request.refused)
        throw PatcherStateError ("the patch refused an entry of the preset");
}

PresetPtr Engine::savePreset (bool withWaitingActs)
{
    std::lock_guard<std::mutex> guard (requestMutex);
    // A copy of the last save's shape: the patch rewrites it in place, allocating nothing.
    auto preset = std::make_shared<PatcherState> (saveShape);
    Request r;
    r.save = preset.get();
    r.withWaitingActs = withWaitingActs;
    runRequest (r);
    saveShape = *preset;
    return preset;
}

void Engine::loadPreset (const PatcherState& preset)
{
    std::lock_guard<std::mutex> guard (requestMutex);
    Request r;
    r.load = &preset;
    runRequest (r);
}

void Engine::refreshSaveShape()
{
    std::lock_guard<std::mutex> guard (requestMutex);
    PatcherState shape;
    patcher->savePresetState (shape);
    saveShape = std::move (shape);
}

std::uint64_t Engine::schedule (QueuedEvent event) noexcept
{
    const bool inside = holdsLock();
    event.now = event.time == RNBOTimeNow;
    if (event.now && !inside)
    {
        // The order and the time are read as one (the time did not move while the order was taken), so
        // a later order never comes with an earlier time: for "now", the queue's order is the acts' order.
        for (;;)
        {
            const auto time = publishedTime.load();
            event.order = nextOrder.fetch_add (1);
            if (publishedTime.load() == time)
            {
                event.time = time;
                break;
            }
        }
    }
    else
    {
        // The holder's time stands still while it holds the patch.
        event.order = nextOrder.fetch_add (1);
        if (event.now)
            event.time = blockTime;
    }
    if (inside)
    {
        if (pending.size() < pending.capacity())
        {
            pushPending (event);
            return event.order;
        }
    }
    else if (incoming.try_enqueue (event))
        return event.order;
    else if ((event.kind == QueuedEvent::Kind::Parameter || event.kind == QueuedEvent::Kind::NormalizedParameter) &&
             event.id >= 0 && event.id < numParameters)
    {
        // A change is never refused: the latest one of its parameter waits beside the queue.
        const auto value = event.kind == QueuedEvent::Kind::Parameter
                               ? event.value
                               : patcher->convertFromNormalizedParameterValue (event.id, event.value);
        latestChanges[static_cast<std::size_t> (event.id)].offer ({event.order, event.time, event.now, value, event.source});
        anyLatestChange.store (true, std::memory_order_release);
        return event.order;
    }
    droppedEvents.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

std::uint64_t Engine::latestAct (ParameterIndex index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return 0;
    return latestActs[static_cast<std::size_t> (index)].load (std::memory_order_acquire);
}

ParameterEvent Engine::latestNotice (ParameterIndex index) const noexcept
{
    const auto time = publishedTime.load();
    ParameterEvent notice (index, time, 0.0);
    if (index < 0 || index >= numParameters)
        return notice;
    // The value and the act of one notice: read apart, a side could get its own act with the value from
    // before its change, and be set back by it.
    const auto k = static_cast<std::size_t> (index);
    for (;;)
    {
        const auto before = noticeSeq[k].load (std::memory_order_acquire);
        const auto value = mirror[k].load (std::memory_order_relaxed);
        const auto act = noticeAct[k].load (std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_acquire);
        if (before % 2 == 0 && noticeSeq[k].load (std::memory_order_relaxed) == before)
        {
            notice = ParameterEvent (index, time, value);
            notice.act = act;
            return notice;
        }
        std::this_thread::yield();
    }
}

void Engine::raiseLatestAct (ParameterIndex index, std::uint64_t act) noexcept
{
    if (index < 0 || index >= numParameters)
        return;
    auto& latest = latestActs[static_cast<std::size_t> (index)];
    if (act > latest.load (std::memory_order_relaxed))
        latest.store (act, std::memory_order_release);
}

void Engine::pushPending (const QueuedEvent& event) noexcept
{
    pending.push_back (event);
    std::push_heap (pending.begin(), pending.end(), later);
}

void Engine::moveIncomingToPending() noexcept
{
    QueuedEvent event;
    while (pending.size() < pending.capacity() && incoming.try_dequeue (event))
        pushPending (event);
    moveLatestChangesToPending();
}

void Engine::moveLatestChangesToPending() noexcept
{
    if (!anyLatestChange.exchange (false, std::memory_order_acq_rel))
        return;
    bool left = false;
    for (ParameterIndex i = 0; i < numParameters; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        LatestChange::Change change;
        if (!latestChanges[k].read (latestChangeTaken[k], change))
        {
            left = true;
            continue;
        }
        if (change.act == 0)
            continue;
        if (pending.size() == pending.capacity())
        {
            left = true;
            break;
        }
        QueuedEvent event;
        event.kind = QueuedEvent::Kind::Parameter;
        event.id = i;
        event.order = change.act;
        event.time = change.time;
        event.now = change.now;
        event.value = change.value;
        event.source = change.source;
        pushPending (event);
        latestChangeTaken[k] = change.act;
    }
    if (left)
        anyLatestChange.store (true, std::memory_order_release);
}

void Engine::deliverDue (MillisecondTime end) noexcept
{
    moveIncomingToPending();
    // A bound on deliveries per block keeps a patch that re-schedules at the same time from hanging the
    // block; what is left runs in the next one.
    std::size_t budget = pendingCapacity * 4;
    while (!pending.empty() && pending.front().time < end && budget-- > 0)
    {
        std::pop_heap (pending.begin(), pending.end(), later);
        const QueuedEvent event = pending.back();
        pending.pop_back();
        deliver (event);
    }
}

void Engine::deliver (const QueuedEvent& event) noexcept
{
    using Kind = QueuedEvent::Kind;
    switch (event.kind)
    {
    case Kind::Clock:
        if (event.target != nullptr)
            event.target->processClockEvent (event.time, event.id, event.hasValue, event.value);
        break;
    case Kind::Parameter:
    case Kind::NormalizedParameter:
        // A later act on this parameter was applied already (a restore carried out before this block).
        if (event.now && event.order < latestAct (event.id))
            break;
        raiseLatestAct (event.id, event.order);
        currentSource = event.source;
        currentSourceIndex = event.id;
        if (event.kind == Kind::Parameter)
            top->onParameterEvent (event.id, event.value, event.time);
        else
            top->onNormalisedParameterEvent (event.id, event.value, event.time);
        currentSource = nullptr;
        currentSourceIndex = INVALID_INDEX;
        break;
    case Kind::ParameterBang:
        top->repeatParameterValue (event.id, event.time);
        break;
    case Kind::NumberMessage:
        top->onNumberMessage (event.tag, event.objectId, event.time, event.value);
        break;
    case Kind::ListMessage:
        top->onListMessage (event.tag, event.objectId, event.time, *static_cast<const list*> (event.payload));
        handBack (event.kind, event.payload);
        break;
    case Kind::BangMessage:
        top->onBangMessage (event.tag, event.objectId, event.time);
        break;
    case Kind::Preset:
        try
        {
            // A later preset was applied already (a restore carried out before this block): it stands.
            if (!event.now || event.order >= latestPresetAct)
                applyPreset (**static_cast<const ConstPresetPtr*> (event.payload), event.time, event.order);
        }
        catch (...)
        {
            // A malformed queued preset stops where the patch refused it (as a synchronous load does);
            // there is no caller to report to on the audio thread.
        }
        handBack (event.kind, event.payload);
        break;
    case Kind::BufferUpdate:
        top->onBufferUpdate (event.id, event.time);
        break;
    case Kind::Outlet:
        top->onOutletEvent (static_cast<EngineLink*> (event.payload), event.id, event.value, event.time);
        break;
    }
}

void Engine::applyPreset (const PatcherState& preset, MillisecondTime time, std::uint64_t act)
{
    // Every parameter the patch reports while it applies the preset took its value from this act.
    latestPresetAct = std::max (latestPresetAct, act);
    presetAct = act;
    OutgoingEvent event;
    event.kind = OutgoingEvent::Kind::Preset;
    event.preset = PresetEvent (PresetEvent::SettingBegin, time);
    broadcast (event, nullptr);
    settingPreset = true;
    struct EndOfSetting
    {
        Engine& engine;
        MillisecondTime time;
        ~EndOfSetting()
        {
            engine.settingPreset = false;
            OutgoingEvent end;
            end.kind = OutgoingEvent::Kind::Preset;
            end.preset = PresetEvent (PresetEvent::SettingEnd, time);
            engine.broadcast (end, nullptr);
        }
    } endOfSetting{*this, time};
    patcher->loadPresetState (time, preset);
}

void Engine::prepare (SampleRate newRate, Index newMaxBlockSize, bool force)
{
    // A prepare comes before the host's first block: none is coming yet.
    audioStopped();
    if (newRate != sampleRate.load())
    {
        // Keep the time continuous across a rate change.
        timeOrigin = timeAfter (0);
        samplesSinceOrigin = 0;
        sampleRate.store (newRate);
    }
    setBlockTime (timeAfter (0));
    try
    {
        if (newMaxBlockSize != maxBlockSize.load() || work.empty())
        {
            work.assign ((numInputs + numOutputs) * std::max<Index> (newMaxBlockSize, 1), 0.0);
            channelPointers.assign (numInputs + numOutputs, nullptr);
            for (Index c = 0; c < numInputs + numOutputs; ++c)
                channelPointers[c] = work.data() + c * std::max<Index> (newMaxBlockSize, 1);
            maxBlockSize.store (newMaxBlockSize);
        }
        patcher->prepareToProcess (newRate, newMaxBlockSize, force);
    }
    catch (...)
    {
        // Never into the host: a core that could not prepare (memory, a patch that threw) renders
        // silence until a later prepare succeeds.
        maxBlockSize.store (0);
        work.clear();
    }
}

// One patch block per call: the plug-in slices a host's block to the prepared size before it gets here.
template <typename Run> void Engine::runBlock (Index n, Run&& run) noexcept
{
    deliverDue (timeAfter (n));
    run();
    samplesSinceOrigin += n;
    setBlockTime (timeAfter (0));
}

// A block longer than prepared breaks the caller's side of the bargain: it comes out silent (or rests
// nothing), as it would from the patch itself. An empty one moves nothing.
bool Engine::runnable (Index n) const noexcept
{
    const Index block = maxBlockSize.load();
    return block != 0 && sampleRate.load() > 0 && n != 0 && n <= block;
}

template <typename Sample>
void Engine::processLocked (const Sample* const* inputs, Index numIn, Sample* const* outputs, Index numOut,
                            Index n) noexcept
{
    if (!runnable (n))
    {
        for (Index c = 0; c < numOut; ++c)
            if (outputs[c] != nullptr)
                std::fill (outputs[c], outputs[c] + n, Sample (0));
        return;
    }
    SampleValue* const* patchIn = channelPointers.data();
    SampleValue* const* patchOut = channelPointers.data() + numInputs;
    runBlock (n,
              [&]
              {
                  // Copy every input before any output is written: the caller's arrays may be the same.
                  for (Index c = 0; c < numInputs; ++c)
                  {
                      if (c < numIn && inputs[c] != nullptr)
                          std::copy (inputs[c], inputs[c] + n, patchIn[c]);
                      else
                          std::fill (patchIn[c], patchIn[c] + n, 0.0);
                  }
                  patcher->process (patchIn, numInputs, patchOut, numOutputs, n);
                  for (Index c = 0; c < numOut; ++c)
                  {
                      if (outputs[c] == nullptr)
                          continue;
                      if (c < numOutputs)
                          for (Index i = 0; i < n; ++i)
                              outputs[c][i] = static_cast<Sample> (patchOut[c][i]);
                      else
                          std::fill (outputs[c], outputs[c] + n, Sample (0));
                  }
              });
}

void Engine::restLocked (Index n) noexcept
{
    if (!runnable (n))
        return;
    SampleValue* const* patchIn = channelPointers.data();
    SampleValue* const* patchOut = channelPointers.data() + numInputs;
    runBlock (n,
              [&]
              {
                  if (patcher->rest (n))
                      return;
                  for (Index c = 0; c < numInputs; ++c)
                      std::fill (patchIn[c], patchIn[c] + n, 0.0);
                  patcher->process (patchIn, numInputs, patchOut, numOutputs, n);
              });
}

template void Engine::processLocked<float> (const float* const*, Index, float* const*, Index, Index) noexcept;
template void Engine::processLocked<double> (const double* const*, Index, double* const*, Index,
                                             Index) noexcept;

void Engine::addInterface (ParameterEventInterface* iface)
{
    for (auto& slot : interfaces)
    {
        ParameterEventInterface* expected = nullptr;
        if (slot.compare_exchange_strong (expected, iface))
            return;
    }
    throw std::runtime_error ("too many parameter interfaces open on one core object");
}

void Engine::removeInterface (ParameterEventInterface* iface) noexcept
{
    for (auto& slot : interfaces)
    {
        ParameterEventInterface* expected = iface;
        slot.compare_exchange_strong (expected, nullptr);
    }
    // Whoever holds the patch now may have read the slot before it was cleared: wait for them to let go.
    const auto held = holdChanges.load (std::memory_order_acquire);
    if (held % 2 == 1 && !holdsLock())
        while (holdChanges.load (std::memory_order_acquire) == held)
            std::this_thread::sleep_for (pollInterval);
}

void Engine::broadcast (const OutgoingEvent& event, const ParameterEventInterface* except) noexcept
{
    for (auto& slot : interfaces)
    {
        auto* iface = slot.load (std::memory_order_acquire);
        if (iface == nullptr || iface == except)
            continue;
        auto& queue = *iface->queue;
        if (event.kind == OutgoingEvent::Kind::Preset && event.preset.getType() != PresetEvent::Touched)
        {
            // A preset's begin and end reach the side as a pair, its notices between them: what the queue
            // cannot take, the next drain hands over (a side left inside a preset would pass the patch's
            // notices over its own moves). Once a begin is lost, the preset's notices and its end go the
            // drain's way too: queued, they could reach the side before the begin the drain hands over.
            using Queue = ParameterEventInterface::Queue;
            if (event.preset.getType() == PresetEvent::SettingBegin)
            {
                // An earlier preset's end that no drain has handed over yet: this preset joins that pair
                // (its begin is not sent, its end closes the pair), so no begin comes before that end.
                int owed = queue.missedPreset.load (std::memory_order_acquire);
                while (owed != 0 && !queue.missedPreset.compare_exchange_weak (owed, owed & ~Queue::presetEnd,
                                                                              std::memory_order_acq_rel))
                {
                }
                queue.droppingPreset = owed != 0 || !queue.events.try_enqueue (event);
                if (owed == 0 && queue.droppingPreset)
                {
                    droppedEvents.fetch_add (1, std::memory_order_relaxed);
                    queue.missedPreset.fetch_or (Queue::presetBegin, std::memory_order_acq_rel);
                }
            }
            else
            {
                if (queue.droppingPreset || !queue.events.try_enqueue (event))
                {
                    droppedEvents.fetch_add (1, std::memory_order_relaxed);
                    queue.missedPreset.fetch_or (Queue::presetEnd, std::memory_order_acq_rel);
                }
                queue.droppingPreset = false;
            }
            queue.hasNew.store (true, std::memory_order_release);
            continue;
        }
        const bool heldBack = queue.droppingPreset && event.kind == OutgoingEvent::Kind::Parameter;
        if (heldBack || !queue.events.try_enqueue (event))
        {
            if (!heldBack)
                droppedEvents.fetch_add (1, std::memory_order_relaxed);
            // Its owner has not drained for a long while: the next drain hands over what the parameter
            // holds then, so the side still ends on the patch's latest value.
            const auto index = event.parameter.getIndex();
            if (event.kind != OutgoingEvent::Kind::Parameter || !queue.has (index))
                continue;
            queue.missed[static_cast<std::size_t> (index)].store (true, std::memory_order_release);
            queue.anyMissed.store (true, std::memory_order_release);
        }
        queue.hasNew.store (true, std::memory_order_release);
    }
}

void Engine::putWaitingActs (PatcherState& state)
{
    // What the next block will apply first: everything queued for now or earlier.
    moveIncomingToPending();
    std::fill (waitingAct.begin(), waitingAct.end(), 0);
    auto consider = [this] (ParameterIndex index, std::uint64_t act, ParameterValue value)
    {
        const auto k = static_cast<std::size_t> (index);
        if (index >= 0 && index < numParameters && act > waitingAct[k])
        {
            waitingAct[k] = act;
            waitingValue[k] = value;
        }
    };
    auto considerEvent = [&] (const QueuedEvent& event)
    {
        if (event.time > blockTime)
            return;
        if (event.kind == QueuedEvent::Kind::Parameter)
            consider (event.id, event.order, event.value);
        else if (event.kind == QueuedEvent::Kind::NormalizedParameter)
            consider (event.id, event.order, patcher->convertFromNormalizedParameterValue (event.id, event.value));
        else if (event.kind == QueuedEvent::Kind::Preset && event.order >= latestPresetAct)
        {
            const PatcherState& preset = **static_cast<const ConstPresetPtr*> (event.payload);
            for (ParameterIndex i = 0; i < numParameters; ++i)
                if (const char* name = patcher->getParameterId (i); name != nullptr && preset.isSubState (name))
                    if (const auto& entry = preset.getSubState (name); entry.isFloat ("value"))
                        consider (i, event.order, entry.getFloat ("value"));
        }
    };
    for (const auto& event : pending)
        considerEvent (event);
    // Events queued behind one whose producer is still inside its enqueue (or behind a full pending) stay
    // in `incoming` until a later block: they were made before the save all the same.
    incoming.forEachPublished (considerEvent);
    // A latest change that found pending full waits beside it still. A read fails only when a newer change
    // came meanwhile: look again (a few times, as every failure means a writer got through).
    for (ParameterIndex i = 0; i < numParameters; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        LatestChange::Change change;
        bool whole = false;
        for (int look = 0; look < 16 && !whole; ++look)
            whole = latestChanges[k].read (latestChangeTaken[k], change);
        if (whole && change.act != 0 && change.time <= blockTime)
            consider (i, change.act, change.value);
    }
    // An act older than the parameter's latest applied one will be dropped: it changes nothing.
    for (ParameterIndex i = 0; i < numParameters; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        if (waitingAct[k] <= latestAct (i))
            continue;
        const char* name = patcher->getParameterId (i);
        if (name != nullptr && state.isSubState (name))
            state.getSubState (name).add ("value", patcher->constrainParameterValue (i, waitingValue[k]));
    }
}

void Engine::handBack (QueuedEvent::Kind kind, void* payload) noexcept
{
    if (!releaseQueue.try_enqueue (Releasable{kind, payload}))
        freePayload (kind, payload); // the release queue is full: free here rather than leak
}

void Engine::freePayload (QueuedEvent::Kind kind, void* payload) noexcept
{
    if (kind == QueuedEvent::Kind::ListMessage)
        delete static_cast<list*> (payload);
    else if (kind == QueuedEvent::Kind::Preset)
        delete static_cast<ConstPresetPtr*> (payload);
}

void Engine::releaseDeferred() noexcept
{
    std::lock_guard<std::mutex> guard (releaseMutex);
    Releasable item{};
    while (releaseQueue.try_dequeue (item))
        freePayload (item.kind, item.payload);
}

ParameterValue Engine::getMirroredValue (ParameterIndex index) const noexcept
{
    if (index < 0 || index >= numParameters)
        return 0.0;
    return mirror[static_cast<std::size_t> (index)].load (std::memory_order_relaxed);
}

void Engine::setBlockTime (MillisecondTime time) noexcept
{
    blockTime = time;
    publishedTime.store (time);
}

MillisecondTime Engine::timeAfter (SampleIndex samples) const noexcept
{
    const SampleRate rate = sampleRate.load();
    if (rate <= 0)
        return timeOrigin;
    return timeOrigin + static_cast<double> (samplesSinceOrigin + samples) * 1000.0 / rate;
}

// --- EngineInterface ---

void Engine::scheduleClockEvent (EventTarget* target, ClockId id, MillisecondTime time)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::Clock;
    event.target = target;
    event.id = id;
    event.time = time;
    schedule (event);
}

void Engine::scheduleClockEventWithValue (EventTarget* target, ClockId id, MillisecondTime time,
                                          ParameterValue value)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::Clock;
    event.target = target;
    event.id = id;
    event.time = time;
    event.hasValue = true;
    event.value = value;
    schedule (event);
}

void Engine::flushClockEvents (EventTarget* target, ClockId id, bool execute)
{
    flush (target, id, false, 0.0, execute);
}

void Engine::flushClockEventsWithValue (EventTarget* target, ClockId id, ParameterValue value, bool execute)
{
    flush (target, id, true, value, execute);
}

void Engine::flush (EventTarget* target, ClockId id, bool matchValue, ParameterValue value,
                    bool execute) noexcept
{
    auto matches = [&] (const QueuedEvent& e)
    {
        return e.kind == QueuedEvent::Kind::Clock && e.target == target && e.id == id &&
               (!matchValue || (e.hasValue && e.value == value));
    };
    // Pull matches out one at a time, earliest first, so executed ones keep their order.
    for (;;)
    {
        auto found = pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (matches (*it) && (found == pending.end() || later (*found, *it)))
                found = it;
        if (found == pending.end())
            break;
        const QueuedEvent event = *found;
        *found = pending.back();
        pending.pop_back();
        std::make_heap (pending.begin(), pending.end(), later);
        if (execute)
            deliver (event);
    }
}

void Engine::scheduleParameterBang (ParameterIndex index, MillisecondTime time)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::ParameterBang;
    event.id = index;
    event.time = time;
    schedule (event);
}

void Engine::notifyParameterValueChanged (ParameterIndex index, ParameterValue value, bool ignoreValue)
{
    if (settingPreset)
        raiseLatestAct (index, presetAct);
    const auto act = latestAct (index);
    if (index >= 0 && index < numParameters && !ignoreValue)
    {
        const auto k = static_cast<std::size_t> (index);
        const auto seq = noticeSeq[k].load (std::memory_order_relaxed);
        noticeSeq[k].store (seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        mirror[k].store (value, std::memory_order_relaxed);
        noticeAct[k].store (act, std::memory_order_relaxed);
        noticeSeq[k].store (seq + 2, std::memory_order_release);
    }
    OutgoingEvent event;
    event.kind = OutgoingEvent::Kind::Parameter;
    event.parameter = ParameterEvent (index, blockTime, value);
    event.parameter.act = act;
    broadcast (event, index == currentSourceIndex ? currentSource : nullptr);
}

void Engine::presetTouched()
{
    if (settingPreset)
        return;
    OutgoingEvent event;
    event.kind = OutgoingEvent::Kind::Preset;
    event.preset = PresetEvent (PresetEvent::Touched, blockTime);
    broadcast (event, nullptr);
}

void Engine::sendDataRefUpdated (DataRefIndex index)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::BufferUpdate;
    event.id = index;
    event.time = RNBOTimeNow;
    schedule (event);
}

void Engine::sendOutlet (EngineLink* sender, OutletIndex index, ParameterValue value,
                         SampleIndex sampleOffset)
{
    QueuedEvent event;
    event.kind = QueuedEvent::Kind::Outlet;
    event.id = index;
    event.value = value;
    event.payload = sender;
    const SampleRate rate = sampleRate.load();
    event.time = blockTime + (rate > 0 ? static_cast<double> (sampleOffset) * 1000.0 / rate : 0.0);
    schedule (event);
}

void Engine::sendNumMessage (MessageTag tag, MessageTag objectId, ParameterValue value, MillisecondTime time)
{
    OutgoingEvent event;
    event.kind = OutgoingEvent::Kind::Message;
    event.message = MessageEvent (tag, objectId, time, MessageEvent::Type::Number, value);
    broadcast (event, nullptr);
}

void Engine::sendListMessage (MessageTag tag, MessageTag objectId, const list& values, MillisecondTime time)
{
    OutgoingEvent event;
    event.kind = OutgoingEvent::Kind::Message;
    event.message =
        MessageEvent (tag, objectId, time, MessageEvent::Type::List, values.empty() ? 0.0 : values[0]);
    broadcast (event, nullptr);
}

void Engine::sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    OutgoingEvent event;
    event.kind = OutgoingEvent::Kind::Message;
    event.message = MessageEvent (tag, objectId, time, MessageEvent::Type::Bang, 0.0);
    broadcast (event, nullptr);
}

} // namespace RNBO
