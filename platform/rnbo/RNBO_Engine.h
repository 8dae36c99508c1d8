#pragma once

// The engine behind RNBO::CoreObject (internal to the runtime; include RNBO_CoreObject.h instead).
//
// Queues
// - pending: a binary heap of events ordered by (time, order), owned by whoever holds the patch lock.
//   `order` is taken from one atomic counter when an event is scheduled, so events of equal time keep
//   their scheduling order whatever their kind or the thread that scheduled them. An event for "now"
//   takes its order and its time together: a later order never has an earlier time.
//
// One order for every act on a parameter. Whoever sets a parameter (a side, the core object) or loads a
// preset makes an act; its place is its order (a synchronous restore takes its place when it is carried
// out). The latest act on a parameter is what the patch keeps: an act for "now" that arrives after a later
// one on the same parameter was applied is dropped, and so is a queued preset older than the last preset
// applied (a restore carried out at a block boundary overtakes what waits in the queue). Every notice
// carries the place of the latest act the patch had applied to its parameter (ParameterEvent::getAct), so
// a side can tell a notice older than its own newest change.
// - incoming: a bounded lock-free multi-producer queue (BoundedQueue) for threads that do not hold the
//   patch lock, made whole at construction, so that no thread's first event allocates. The lock holder
//   moves its content into pending before it delivers events. A producer paused inside its enqueue holds
//   back the events queued after it until it resumes (they carry their order, so only the delay shows); a
//   save looks past it (putWaitingActs).
// - latest changes: by parameter, the latest change that found `incoming` full (a host that runs no blocks
//   may set parameters without end). No change is refused: the next block and the next save take it with
//   its place, as if it had been queued, once.
// - per parameter interface: a single-producer queue of outgoing events (the producer is always the
//   lock holder), drained by the interface's owner.
// - release: payloads (lists, presets) the patch holder is done with; freed off the audio thread.
// All storage is reserved up front: scheduling on the audio thread never allocates.
//
// Holding the patch and the request slot: see RNBO_CoreObject.h.

#include "platform/rnbo/RNBO_CoreObject.h"
#include "platform/rnbo/RNBO_LockFreeQueues.h"

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace RNBO
{

struct QueuedEvent
{
    enum class Kind : std::uint8_t
    {
        Clock,
        Parameter,
        NormalizedParameter,
        ParameterBang,
        NumberMessage,
        ListMessage,
        BangMessage,
        Preset,
        BufferUpdate,
        Outlet,
    };

    MillisecondTime time = 0;
    std::uint64_t order = 0; // its place in the one order (0: not scheduled)
    Kind kind = Kind::Clock;
    bool hasValue = false;
    bool now = false; // scheduled for "now" (RNBOTimeNow)
    std::int32_t id = 0; // clock id, parameter index, data reference or outlet index
    double value = 0;
    MessageTag tag = 0;
    MessageTag objectId = 0;
    EventTarget* target = nullptr;                   // clock events
    const ParameterEventInterface* source = nullptr; // parameter events: who set it
    void* payload = nullptr; // list* (ListMessage), ConstPresetPtr* (Preset), EngineLink* (Outlet)
};

// By parameter: the latest change that found the incoming queue full. Any number of threads write, any of
// them may be paused anywhere; only the lock holder reads. Never waits, never allocates.
// - A cell's act says who owns it: 0 free, `busy` claimed by one writer (only it writes the cell), else
//   the whole change with that act (acts are unique places in the one order, so never repeat).
// - A writer claims a free cell (compare-and-swap 0 -> busy), fills it, stores its act (release), then
//   raises `latest` (act << cellBits | cell) to its own while latest's act is lower. Whoever raises latest
//   frees the cell it displaced, exactly once; a writer that finds latest newer frees its own cell.
// Invariant: the cell `latest` names holds latest's act, whole, until a writer raises latest past it, and
// only that writer frees it. So a read of latest's cell is whole unless latest moved meanwhile (the cell's
// act, read before and after the fields, tells), and then the next look finds the newer change: no change
// waits for good, and none older than latest is ever taken. Cells in use: latest's plus one per writer in
// flight, so up to numCells - 1 writers of one parameter at once always find a free cell; more retry the
// scan until one finishes (lock-free, not wait-free).
class LatestChange
{
public:
    struct Change
    {
        std::uint64_t act = 0;
        MillisecondTime time = 0;
        bool now = false;
        ParameterValue value = 0;
        const ParameterEventInterface* source = nullptr;
    };
    static constexpr std::uint64_t cellBits = 6;
    static constexpr std::size_t numCells = std::size_t{1} << cellBits;
    static constexpr std::size_t noCell = numCells;

    // Any thread.
    void offer (const Change& change) noexcept
    {
        auto cell = tryClaim();
        while (cell == noCell)
            cell = tryClaim();
        fill (cell, change);
        publish (cell, change.act);
    }
    // offer's steps, apart so that a test can pause a writer between them. tryClaim: a free cell of the
    // caller's own, or noCell when every cell is in use.
    std::size_t tryClaim() noexcept;
    void fill (std::size_t cell, const Change& change) noexcept;
    void publish (std::size_t cell, std::uint64_t act) noexcept;

    // Lock holder: the latest change into `change` if it is later than `after` (else act 0). False when
    // latest moved while it was read: a later change is there, and the next look finds it whole.
    bool read (std::uint64_t after, Change& change) const noexcept;

private:
    static constexpr std::uint64_t busy = ~std::uint64_t{0};
    struct Cell
    {
        std::atomic<std::uint64_t> act{0};
        std::atomic<MillisecondTime> time{0};
        std::atomic<bool> now{false};
        std::atomic<ParameterValue> value{0};
        std::atomic<const ParameterEventInterface*> source{nullptr};
    };
    std::array<Cell, numCells> cells;
    std::atomic<std::size_t> nextCell{0}; // where the next scan starts: writers spread over the cells
    std::atomic<std::uint64_t> latest{0}; // act << cellBits | cell (act 0: none yet)
};

struct OutgoingEvent
{
    enum class Kind : std::uint8_t
    {
        Parameter,
        Message,
        Preset,
    };
    Kind kind = Kind::Parameter;
    ParameterEvent parameter;
    MessageEvent message;
    PresetEvent preset;
};

struct ParameterEventInterface::Queue
{
    Queue (std::size_t capacity, ParameterIndex parameters)
        : events (capacity), newest (new std::atomic<std::uint64_t>[static_cast<std::size_t> (parameters)]()),
          missed (new std::atomic<bool>[static_cast<std::size_t> (parameters)]()), count (parameters)
    {
    }
    moodycamel::ReaderWriterQueue<OutgoingEvent> events;
    std::atomic<bool> hasNew{false}; // something queued since the owner last polled
    std::mutex drainMutex;           // drains may come from the message thread and from state restore

    // By parameter: the place of the side's newest change that the engine took (only ever rises).
    std::unique_ptr<std::atomic<std::uint64_t>[]> newest;
    // By parameter: a notice found the queue full; the next drain hands over the parameter's latest value.
    std::unique_ptr<std::atomic<bool>[]> missed;
    std::atomic<bool> anyMissed{false};
    // A preset's begin (and so its end) or only its end found the queue full: the next drain hands the
    // pair's missing part over, around the parameters' values, so the owner never stays inside a preset.
    // One word, taken by the drain at once: its begin and end are always one pair's. A begin while an end is
    // owed joins that pair (see Engine::broadcast).
    static constexpr int presetBegin = 1, presetEnd = 2;
    std::atomic<int> missedPreset{0};
    // Lock holder: this preset's begin was lost (or it joined a pair whose end is owed), so its parameter
    // notices and its end go the drain's way too.
    bool droppingPreset = false;
    ParameterIndex count;
    bool has (ParameterIndex index) const noexcept { return index >= 0 && index < count; }
};

class Engine final : public EngineInterface
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t pendingCapacity = 8192;
    static constexpr std::size_t incomingCapacity = 8192;
    static constexpr std::size_t outgoingCapacity = 4096;
    static constexpr std::size_t releaseCapacity = 2048;
    static constexpr std::size_t maxInterfaces = 16;

    explicit Engine (std::unique_ptr<PatcherInterface> patcher);
    ~Engine() override;

    // Holding the patch (see RNBO_CoreObject.h). takeForAudio: one attempt, never waits.
    // takeExclusive: non-audio threads; waits (sleeping) until no block is running.
    bool takeForAudio() noexcept;
    void takeExclusive();
    void giveBack() noexcept;
    bool holdsLock() const noexcept;

    // Audio thread, holding the patch at a block boundary: carries out a posted save or restore.
    void answerRequest() noexcept;
    // Audio thread, holding the patch, after a block.
    void blockDone() noexcept;
    // Any non-audio thread: no block of the host's audio is coming until the next one runs (the host stopped
    // processing, or the blocks so far were run by its preparing thread).
    void audioStopped() noexcept;

    // Non-audio threads. A save or restore carried out at a block boundary by the audio thread, or here
    // when no blocks are running; returns once it is done. Throws PatcherStateError when the patch
    // refused the preset.
    // withWaitingActs: the acts made before the save that have not reached the patch yet (parameter
    // changes and presets due at the next block, from anyone) replace the values they will change.
    PresetPtr savePreset (bool withWaitingActs = false);
    void loadPreset (const PatcherState& preset);
    // Lock holder: the shape that later saves fill in place.
    void refreshSaveShape();

    // Any thread. Stamps the order (and RNBOTimeNow), then queues. Returns the order, or 0 when a queue
    // is full (the event is not queued).
    std::uint64_t schedule (QueuedEvent event) noexcept;
    // Any thread: the place of the latest act the patch applied to the parameter (0: none yet).
    std::uint64_t latestAct (ParameterIndex index) const noexcept;
    // Any thread: a notice of the parameter's value now, as the patch would send it.
    ParameterEvent latestNotice (ParameterIndex index) const noexcept;
    // Any thread (see CoreObject::takeDroppedEvents).
    std::uint64_t takeDroppedEvents() noexcept
    {
        return droppedEvents.exchange (0, std::memory_order_relaxed);
    }
    // Any thread: events from outside wait for the next block, or a save or restore waits for a boundary.
    bool hasWaitingWork() const noexcept
    {
        return incoming.size_approx() != 0 || anyLatestChange.load (std::memory_order_acquire) ||
               requestStage.load (std::memory_order_acquire) == Posted;
    }

    // Lock holder.
    void prepare (SampleRate sampleRate, Index maxBlockSize, bool force);
    template <typename Sample>
    void processLocked (const Sample* const* inputs, Index numInputs, Sample* const* outputs,
                        Index numOutputs, Index n) noexcept;
    // As processLocked on n samples of silence whose output nobody hears: the events fall due and the
    // time moves on the same way, and the patcher rests instead of running (PatcherInterface::rest).
    void restLocked (Index n) noexcept;
    // Any non-audio thread. Removal returns once no block that may still see the interface is running.
    void addInterface (ParameterEventInterface* iface);
    void removeInterface (ParameterEventInterface* iface) noexcept;

    void releaseDeferred() noexcept;

    PatcherInterface& getPatcher() noexcept { return *patcher; }
    SampleRate getSampleRate() const noexcept { return sampleRate.load(); }
    Index getMaxBlockSize() const noexcept { return maxBlockSize.load(); }
    MillisecondTime getTimeAnyThread() const noexcept { return publishedTime.load(); }
    ParameterIndex getNumParameters() const noexcept { return numParameters; }
    ParameterValue getMirroredValue (ParameterIndex index) const noexcept;
    Index getNumInputs() const noexcept { return numInputs; }
    Index getNumOutputs() const noexcept { return numOutputs; }

    // EngineInterface (lock holder: patch code)
    MillisecondTime getCurrentTime() override { return blockTime; }
    void scheduleClockEvent (EventTarget* target, ClockId id, MillisecondTime time) override;
    void scheduleClockEventWithValue (EventTarget* target, ClockId id, MillisecondTime time,
                                      ParameterValue value) override;
    void flushClockEvents (EventTarget* target, ClockId id, bool execute) override;
    void flushClockEventsWithValue (EventTarget* target, ClockId id, ParameterValue value,
                                    bool execute) override;
    void scheduleParameterBang (ParameterIndex index, MillisecondTime time) override;
    void notifyParameterValueChanged (ParameterIndex index, ParameterValue value, bool ignoreValue) override;
    void presetTouched() override;
    void sendDataRefUpdated (DataRefIndex index) override;
    void sendOutlet (EngineLink* sender, OutletIndex index, ParameterValue value,
                     SampleIndex sampleOffset) override;
    void sendNumMessage (MessageTag tag, MessageTag objectId, ParameterValue value,
                         MillisecondTime time) override;
    void sendListMessage (MessageTag tag, MessageTag objectId, const list& values,
                          MillisecondTime time) override;
    void sendBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;

private:
    struct Releasable
    {
        QueuedEvent::Kind kind;
        void* payload;
    };

    // Who runs the patch now.
    enum Holder : int
    {
        Free,
        Audio,
        Exclusive,
    };
    // A save or restore handed to whoever runs the patch next.
    enum RequestStage : int
    {
        NoRequest,
        Posted,
        Taken,
        Done,
    };
    struct Request
    {
        PatcherState* save = nullptr;       // filled in place (its shape is the last save's)
        bool withWaitingActs = false;       // a save's (savePreset)
        const PatcherState* load = nullptr; // applied
        bool refused = false;
    };

    bool tryTake (int who) noexcept; // one compare-and-swap from Free
    void runRequest (const Request& r);
    void carryOut() noexcept;
    // When a requester that posted at `posted` may carry its request out itself; sets waitingOutQuiet when
    // that is because the audio has not been quiet for the patience yet.
    Clock::time_point takeoverTime (Clock::time_point posted, Clock::time_point now,
                                    bool& waitingOutQuiet) const noexcept;
    Clock::duration patience() const noexcept;
    Clock::duration grace() const noexcept;
    double preparedBlockSeconds() const noexcept;

    void pushPending (const QueuedEvent& event) noexcept;
    void moveIncomingToPending() noexcept;
    // Lock holder: the latest changes that found `incoming` full, into pending (as queued events).
    void moveLatestChangesToPending() noexcept;
    void deliverDue (MillisecondTime end) noexcept;
    void deliver (const QueuedEvent& event) noexcept;
    void applyPreset (const PatcherState& preset, MillisecondTime time, std::uint64_t act);
    // Lock holder: the parameter's latest act is now `act`, unless a later one was applied.
    void raiseLatestAct (ParameterIndex index, std::uint64_t act) noexcept;
    void broadcast (const OutgoingEvent& event, const ParameterEventInterface* except) noexcept;
    void putWaitingActs (PatcherState& state);
    void handBack (QueuedEvent::Kind kind, void* payload) noexcept;
    static void freePayload (QueuedEvent::Kind kind, void* payload) noexcept;
    void flush (EventTarget* target, ClockId id, bool matchValue, ParameterValue value,
                bool execute) noexcept;
    // One patch block of n (at most the prepared size): its events delivered first, then run, then the
    // time moved on.
    template <typename Run> void runBlock (Index n, Run&& run) noexcept;
    bool runnable (Index n) const noexcept;
    void setBlockTime (MillisecondTime time) noexcept;
    MillisecondTime timeAfter (SampleIndex samples) const noexcept;

    std::unique_ptr<PatcherInterface> patcher;
    EventTarget* top = nullptr;

    std::atomic<int> holder{Free};
    std::atomic<std::thread::id> holderThread{}; // set only by the holder, cleared before it gives back
    std::atomic<std::uint64_t> holdChanges{0};   // +1 on every take and give-back: odd while held
    std::atomic<std::uint64_t> blocksRun{0};
    // Blocks of the host's audio ran since the last prepare or the host's last stop.
    std::atomic<bool> audioRunning{false};
    std::atomic<Clock::rep> lastBlockEnd{0}; // when the last block ended
    // When a requester last carried a request out after waiting out the patience: a pause of the audio that
    // the host did not announce, which may end at any moment.
    static constexpr Clock::rep never = std::numeric_limits<Clock::rep>::min();
    std::atomic<Clock::rep> pauseTakenOver{never};

    std::atomic<int> requestStage{NoRequest};
    Request request;
    std::mutex requestMutex; // non-audio requesters, one at a time
    PatcherState saveShape;  // under requestMutex (or held exclusively)

    std::vector<QueuedEvent> pending; // min-heap on (time, order); capacity reserved
    BoundedQueue<QueuedEvent> incoming;
    std::unique_ptr<LatestChange[]> latestChanges; // by parameter
    std::vector<std::uint64_t> latestChangeTaken;  // lock holder: by parameter, the place last taken
    std::atomic<bool> anyLatestChange{false};
    moodycamel::ReaderWriterQueue<Releasable> releaseQueue;
    std::mutex releaseMutex;
    std::atomic<std::uint64_t> nextOrder{1};
    std::atomic<std::uint64_t> droppedEvents{0};

    std::array<std::atomic<ParameterEventInterface*>, maxInterfaces> interfaces{};

    // Time: origin (ms) at the last rate change plus samples since then.
    MillisecondTime timeOrigin = 0;
    SampleIndex samplesSinceOrigin = 0;
    MillisecondTime blockTime = 0;
    std::atomic<MillisecondTime> publishedTime{0};
    std::atomic<SampleRate> sampleRate{0};
    std::atomic<Index> maxBlockSize{0};

    ParameterIndex numParameters = 0;
    std::unique_ptr<std::atomic<ParameterValue>[]> mirror;
    // By parameter: the act of the patch's last notice, written with `mirror` (lock holder) under
    // `noticeSeq` (odd while written), so that latestNotice hands over a value with the act it came from.
    std::unique_ptr<std::atomic<std::uint64_t>[]> noticeAct;
    std::unique_ptr<std::atomic<std::uint32_t>[]> noticeSeq;
    // By parameter: the place of the latest act applied (written by the lock holder only, read anywhere).
    std::unique_ptr<std::atomic<std::uint64_t>[]> latestActs;
    std::uint64_t latestPresetAct = 0; // lock holder: the latest preset applied
    std::uint64_t presetAct = 0;       // lock holder: the act of the preset being applied
    // A save's scratch (lock holder): by parameter, the latest waiting act and its value.
    std::vector<std::uint64_t> waitingAct;
    std::vector<ParameterValue> waitingValue;
    Index numInputs = 0;
    Index numOutputs = 0;
    std::vector<SampleValue> work; // (inputs + outputs) x maxBlockSize
    std::vector<SampleValue*> channelPointers;

    // Set while an event is delivered, so the patch's notice is not echoed to the interface that sent it.
    const ParameterEventInterface* currentSource = nullptr;
    ParameterIndex currentSourceIndex = INVALID_INDEX;
    bool settingPreset = false;
};

} // namespace RNBO
