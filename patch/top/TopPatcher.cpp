// The top patcher's construction, parameter table, preparation, time keeping and event handlers.

#include "patch/top/rnbomatic.h"

#include "patch/top/MidiControllerMap.h"
#include "patch/top/TopPatcherDetail.h"
#include "patch/top/PresetLoadOrder.h"
#include "platform/rnbo/RNBO_PatcherState.h"

#include <array>
#include <optional>
#include <string_view>

namespace RNBO
{

using namespace topdetail;

// Each startup object that holds a value pushes it onto its list, and the vectors that setters
// fill later get their capacity here, before any processing.
rnbomatic<EXTERNALENGINE>::rnbomatic()
{
    children.checkComplete();
    for (std::size_t k = 0; k < startupCount; ++k)
        if (startupObjects()[k].hasValue)
            startupLists[k].push (startupObjects()[k].value);
    orderIndices.reserve (param::count);
    orderValues.reserve (param::count);
    tone.reserve (4);
    sizeScaleOutput.reserve (4);
    decayScaleOutput.reserve (4);
    decayScaleOutputCopy.reserve (4);
    for (auto* l :
         {&room1Lists[0], &room1Lists[1], &room2Lists[0], &room2Lists[1], &switchListCopy, &scaledSumListCopy})
        l->reserve (typicalLength);

    // The stores' outlets: c leads nowhere; STORE's reach the reverb core, the output section and the
    // equaliser sender (the source positions connect their own).
    c.connect (this, nullptr);
    // STORE's outlets are wired through one route table: the pre-diffusers, the equaliser inlet,
    // the delay units, the gain matrices and the output section's EXT inlet.
    StoreRoutes routes;
    routes.top = this;
    routes.out = &out;
    routes.preDiffusers = {&preA, &preB, &preC};
    routes.eqBands = &eqBandsInlet;
    routes.delayUnit73 = {&delayUnitA, &delayUnitA};
    routes.delayUnit65 = {&delayUnitB, &delayUnitB};
    routes.delayUnit47 = {&delayUnitC, &delayUnitC};
    routes.matrices = {&mtrxA, &mtrxB, &mtrxC};
    routes.ext = &out.EXT;
    routes.extInlet = &out.EXT;
    store.connect (routes);
}

// The signal memory goes first; then the members in reverse declaration order: the top-level objects,
// the children from last to first, and the two data references.
rnbomatic<EXTERNALENGINE>::~rnbomatic()
{
    for (auto& s : signals)
        s.release();
    zeroBuffer.release();
    dummyBuffer.release();
}

const char* rnbomatic<EXTERNALENGINE>::getParameterName (ParameterIndex index)
{
    const auto* p = findPatchParameter (index);
    // An index with no table entry is named "bogus" rather than null; ids are these same names.
    return p != nullptr ? p->name.data() : "bogus";
}

const char* rnbomatic<EXTERNALENGINE>::getParameterId (ParameterIndex index)
{
    return getParameterName (index);
}

void rnbomatic<EXTERNALENGINE>::getParameterInfo (ParameterIndex index, ParameterInfo* info)
{
    if (info != nullptr)
        fillParameterInfo (index, *info);
}

ParameterValue rnbomatic<EXTERNALENGINE>::getParameterValue (ParameterIndex index)
{
    // Out-of-range indices, negative ones included, read as 0.
    return index >= 0 && index < param::count ? values[static_cast<std::size_t> (index)] : 0.0;
}

ParameterValue rnbomatic<EXTERNALENGINE>::convertToNormalizedParameterValue (ParameterIndex index,
                                                                             ParameterValue value)
{
    return toNormalisedPatchParameter (index, value);
}

ParameterValue rnbomatic<EXTERNALENGINE>::convertFromNormalizedParameterValue (ParameterIndex index,
                                                                               ParameterValue value)
{
    return fromNormalisedPatchParameter (index, value);
}

ParameterValue rnbomatic<EXTERNALENGINE>::constrainParameterValue (ParameterIndex index, ParameterValue value)
{
    return constrainPatchParameter (index, value);
}

void rnbomatic<EXTERNALENGINE>::publishParameter (ParameterIndex index, bool ignoreValue)
{
    // With ignoreValue the engine gets 0 in place of the value; with no engine nothing is sent.
    if (auto* engine = getEngine())
        engine->notifyParameterValueChanged (index, ignoreValue ? 0.0 : getParameterValue (index),
                                             ignoreValue);
}

std::array<SignalBuffer*, rnbomatic<EXTERNALENGINE>::signalCount + 2>
rnbomatic<EXTERNALENGINE>::allSignalBuffers() noexcept
{
    // The scratch signals come first, then the zero input and dummy output buffers, so all of them
    // grow to the same length together.
    std::array<SignalBuffer*, signalCount + 2> all{};
    for (Index k = 0; k < signalCount; ++k)
        all[k] = &signals[k];
    all[signalCount] = &zeroBuffer;
    all[signalCount + 1] = &dummyBuffer;
    return all;
}

void rnbomatic<EXTERNALENGINE>::prepareToProcess (SampleRate rate, Index maxBlockSize, bool force)
{
    if (maxBlock < maxBlockSize || !signalsAllocated)
    {
        // Buffers never shrink (after 512, 256 and 384 they still hold 512); what the new size adds
        // beyond the old one reads as zero.
        const Index kept = signalsAllocated ? maxBlock : 0;
        // Only the part from the old size upward is zero-filled; on the first allocation kept is
        // 0, so the whole buffer is filled.
        for (auto* buffer : allSignalBuffers())
        {
            buffer->grow (maxBlockSize);
            fillSignal (buffer->data(), kept, maxBlockSize, 0.0);
        }
        transportModel.resizeSignals (maxBlockSize);
        signalsAllocated = true;
    }
    // The negated == comparison makes a NaN rate count as changed on every call.
    const bool rateChanged = !(rate == clock.sampleRate);
    const bool sizeChanged = maxBlockSize != maxBlock;
    const bool setup = rateChanged || sizeChanged || force;
    if (rateChanged || sizeChanged)
    {
        clock.blockSize = static_cast<int> (maxBlockSize);
        maxBlock = maxBlockSize;
        clock.setSampleRate (rate);
    }
    // Top-level set-up runs on a rate or size change, on force, or on the first call; the children
    // get the call below in every case.
    if (setup || !topSetupDone)
    {
        const ProcessSpec spec{clock.sampleRate, static_cast<int> (maxBlock)};
        for (auto* line : {&predelayLineL, &predelayLineR})
        {
            // Each line resizes and clears its memory, then the engine is told that data reference
            // 0 (left) or 1 (right) changed, the same numbering bufferAt uses.
            line->prepare (spec);
            if (auto* engine = getEngine())
                engine->sendDataRefUpdated (line == &predelayLineL ? 0 : 1);
        }
        dryDelay.prepare (spec);
        styleGainGlide.prepare (spec.sampleRate);
        sizeSmoother.forgetPreviousInput();
        sizeLimitSmoother.forgetPreviousInput();
        transportModel.fillSignals (static_cast<Index> (clock.blockSize));
        // Ramp lengths depend on the rate, so they are recomputed only when the rate differs from
        // the one they were last set for.
        if (clock.sampleRate != lastSmoothingRate)
            setSmoothingRampLengths (clock.sampleRate);
        topSetupDone = true;
    }
    for (ChildPatcher* child : children)
        child->prepareToProcess (rate, maxBlockSize, force);
    // This runs only when the lengths are not already set for the new rate.
    if (rateChanged && lastSmoothingRate != rate)
        setSmoothingRampLengths (rate);
    // The kept pre-delay is in milliseconds: at a new rate it is sent again, so the ramp holds the same
    // time in samples of that rate (the cleared lines start from it without a glide).
    if (rateChanged && initialized)
    {
        // Ramp time 0 makes the new value jump instead of gliding, and the saved ramp time is put
        // back afterward; for example, 20 ms at 44100 Hz sends 882 samples.
        const double ramp = predelayRamp.rampTime();
        predelayRamp.setRampTime (0.0);
        predelayRamp.setSegments (Single{keptPredelayMs * clock.sampleRate * 0.001}.span(), clock);
        predelayRamp.setRampTime (ramp);
    }
}

void rnbomatic<EXTERNALENGINE>::syncTime (MillisecondTime time) noexcept
{
    auto* engine = getEngine();
    // Without an engine, the engine time passed is 0.
    clock.syncTime (time, engine != nullptr ? engine->getCurrentTime() : 0.0);
}

double rnbomatic<EXTERNALENGINE>::numberBoxValue (std::string_view patchName) const noexcept
{
    // A linear search by patch name; an unknown name reads 0.
    for (const auto& spec : boxTable())
        if (patchName == spec.name)
            return boxes[spec.box].value();
    return 0.0;
}

DataRef* rnbomatic<EXTERNALENGINE>::bufferAt (DataRefIndex index) noexcept
{
    // Data references 0 and 1 are the left and right pre-delay memories; every other index has
    // none.
    return index == 0 ? &predelayRefL : (index == 1 ? &predelayRefR : nullptr);
}

MessageInfo rnbomatic<EXTERNALENGINE>::getMessageInfo (MessageIndex index)
{
    // Only message 0 is described; any other index gets a default MessageInfo.
    return index == 0 ? MessageInfo{"version", MessageKindInport} : MessageInfo{};
}

namespace
{
constexpr const char* childStatesKey = "__sps";
constexpr const char* voicesName = controlVoiceName.text;
} // namespace

// The children's sub-states live under "__sps" by patch name; the six voices share one name and
// take the elements of an array in voice order.
void rnbomatic<EXTERNALENGINE>::savePresetState (PatcherState& state)
{
    // The clock is brought up to the engine's time before the state is written.
    if (auto* engine = getEngine())
        syncTime (engine->getCurrentTime());
    state.add ("__presetid", "rnbo");
    // The table's names are string literals (NUL-terminated): no copy, so a save into a state of the
    // same shape allocates nothing (the audio thread runs it).
    for (const auto& p : patchParameters)
        state.getSubState (p.name.data())
            .add ("value", values[static_cast<std::size_t> (patchParameterIndex (p.name))]);

    auto& childStates = state.getSubState (childStatesKey);
    Index voice = 0;
    for (ChildPatcher* child : children)
    {
        // Voices are recognised by the shared voice name; the counter gives each one its own array
        // element in child order, and loading repeats that order.
        const bool isVoice = std::string_view (child->patchName()) == voicesName;
        auto& childState = isVoice ? childStates.getSubStateAt (voicesName, voice++)
                                   : childStates.getSubState (child->patchName());
        child->savePresetState (childState);
    }
}

// Every entry is read before any setter runs, so a preset applies whole; an entry whose "value" is
// missing or not a number counts as absent, and nothing here throws.
void rnbomatic<EXTERNALENGINE>::loadPresetState (MillisecondTime time, const PatcherState& state)
{
    syncTime (time);

    const auto& childStates = state.getSubState (childStatesKey);
    Index voice = 0;
    for (ChildPatcher* child : children)
    {
        const bool isVoice = std::string_view (child->patchName()) == voicesName;
        child->loadPresetState (time, isVoice ? childStates.getSubStateAt (voicesName, voice++)
                                              : childStates.getSubState (child->patchName()));
    }

    // One optional per parameter; a parameter absent from the state keeps its present value, and
    // the rest are set in presetLoadOrder.
    std::array<std::optional<double>, param::count> loaded{};
    for (const ParameterIndex index : presetLoadOrder)
    {
        const auto& entry = state.getSubState (patchParameters[static_cast<std::size_t> (index)].name.data());
        if (entry.isFloat ("value"))
            loaded[static_cast<std::size_t> (index)] = entry.getFloat ("value");
    }
    for (const ParameterIndex index : presetLoadOrder)
        if (const auto& v = loaded[static_cast<std::size_t> (index)])
            setParameterValue (index, *v, time);
}

void rnbomatic<EXTERNALENGINE>::processMidiEvent (MillisecondTime time, int, const std::uint8_t* data,
                                                  Index length)
{
    syncTime (time);
    if (data == nullptr)
        return;
    // The controller map turns the raw bytes into zero or more parameter changes, each applied at
    // the event's time; null data is ignored after the time sync.
    for (const auto& change : MidiControllerMap::map (std::span<const std::uint8_t> (data, length)))
        setParameterValue (change.index, change.value, time);
}

void rnbomatic<EXTERNALENGINE>::processClockEvent (MillisecondTime time, ClockId id, bool, ParameterValue)
{
    syncTime (time);
    // Only an id that matches a startup object sends its message; any other id just syncs the
    // time.
    if (const auto k = findStartupById (id); k < startupCount)
        startupMessage (k);
}

void rnbomatic<EXTERNALENGINE>::onOutletEvent (EngineLink*, OutletIndex, ParameterValue, MillisecondTime time)
{
    syncTime (time);
}

void rnbomatic<EXTERNALENGINE>::onBufferUpdate (DataRefIndex index, MillisecondTime time)
{
    syncTime (time);
    // Only the matching pre-delay line re-reads its view, but every child is told of every index.
    if (index == 0)
        predelayLineL.refresh();
    else if (index == 1)
        predelayLineR.refresh();
    for (ChildPatcher* child : children)
        child->onBufferUpdate (index, time);
}

TransportModel::Block rnbomatic<EXTERNALENGINE>::transportBlock() const noexcept
{
    auto* engine = getEngine();
    return {engine != nullptr ? engine->getCurrentTime() : 0.0, clock.sampleRate,
            static_cast<Index> (clock.blockSize)};
}

void rnbomatic<EXTERNALENGINE>::onTempo (MillisecondTime time, double bpm)
{
    syncTime (time);
    // Children hear of the tempo only when the transport model returns true for it.
    if (transportModel.onTempo (transportBlock(), time, bpm))
        for (ChildPatcher* child : children)
            child->onTempo (time, bpm);
}

void rnbomatic<EXTERNALENGINE>::onTransport (MillisecondTime time, int state)
{
    syncTime (time);
    if (transportModel.onTransport (transportBlock(), time, state))
        for (ChildPatcher* child : children)
            child->onTransport (time, state);
}

void rnbomatic<EXTERNALENGINE>::onBeatTime (MillisecondTime time, double beats)
{
    syncTime (time);
    if (transportModel.onBeatTime (transportBlock(), time, beats))
        for (ChildPatcher* child : children)
            child->onBeatTime (time, beats);
}

void rnbomatic<EXTERNALENGINE>::onTimeSignature (MillisecondTime time, int numerator, int denominator)
{
    syncTime (time);
    if (transportModel.onTimeSignature (transportBlock(), time, numerator, denominator))
        for (ChildPatcher* child : children)
            child->onTimeSignature (time, numerator, denominator);
}

void rnbomatic<EXTERNALENGINE>::onBarBeatUnits (MillisecondTime time, int bars, int beats, double units)
{
    syncTime (time);
    // Bar/beat/units go to the model with getCurrentTime rather than the event time, and they
    // reach the children whatever the model does.
    transportModel.onBarBeatUnits (transportBlock(), getCurrentTime(), bars, beats, units);
    for (ChildPatcher* child : children)
        child->onBarBeatUnits (time, bars, beats, units);
}

PatcherInterface* makeTopPatcher()
{
    // The patcher is heap-allocated and not kept here; the caller holds the only pointer.
    return new rnbomatic<EXTERNALENGINE>();
}

} // namespace RNBO
