/*
 * Implements the protocol every child patcher runs: link, initialize, setUp, prepareToProcess,
 * then process or rest each block, with events arriving between blocks. Each block and each event
 * first re-times the child's PatcherClock through syncTime. The class's own virtual hook runs
 * next. Messages, buffer updates, transport and name lookups then go on to a composite's children
 * in ChildRange order. Grandchildren registered through adopt are walked in registration order by
 * initialize, setUp and prepareToProcess. process puts the zero and discard buffers in place of
 * missing signals, so prepareToProcess must have grown them to at least the block size first.
 */
#include "patch/ChildPatcher.h"

#include "platform/rnbo/RNBO_PatcherState.h"

#include <array>
#include <stdexcept>

namespace RNBO
{

namespace
{
// The sub-state that holds a composite's children's presets, each under its presetKey.
constexpr const char* childStatesKey = "__sps";
} // namespace

ChildPatcher::ChildPatcher (const char* patchName, Signals signals) noexcept
    : name (patchName), numChannelInputs (signals.channelInputs), numSignalInlets (signals.signalInlets),
      numChannelOutputs (signals.channelOutputs), numSignalOutlets (signals.signalOutlets)
{
}

void ChildPatcher::adopt (TimedObject& grandchild)
{
    // The check comes before the store, so the seventeenth adopt throws and the count stays at 16.
    if (grandchildCount == grandchildren.size())
        throw std::length_error ("a child owns at most ChildPatcher::maxGrandchildren timed objects");
    grandchildren[grandchildCount++] = &grandchild;
}

void ChildPatcher::setUp()
{
    setupObjects();
    for (std::size_t g = 0; g < grandchildCount; ++g)
        grandchildren[g]->setupObjects();
}

void ChildPatcher::link (EngineInterface* engine, PatcherInterface* parent,
                         ParameterPublisher* parentPublisher) noexcept
{
    setEngineAndPatcher (engine, parent);
    // Kept so that publishParameter can shift this child's indices by parameterOffset on the way
    // to the parent.
    publisher = parentPublisher;
}

void ChildPatcher::publishParameter (ParameterIndex index, bool ignoreValue)
{
    // An unlinked child drops the notice. With offset 10, index 2 reaches the parent as 12.
    if (publisher != nullptr)
        publisher->publishParameter (index + parameterOffset, ignoreValue);
}

MillisecondTime ChildPatcher::engineTime() const noexcept
{
    auto* engine = getEngine();
    // Without an engine the time reads 0, so syncTime can still run before link.
    return engine != nullptr ? engine->getCurrentTime() : 0.0;
}

void ChildPatcher::initialize()
{
    // Resets the timing to PatcherClock's defaults before the members take their own defaults.
    clock = PatcherClock{};
    initializeMembers();
    for (std::size_t g = 0; g < grandchildCount; ++g)
        grandchildren[g]->initializeMembers();
    initialised = true;
}

void ChildPatcher::prepareToProcess (SampleRate rate, Index maxBlockSize, bool force)
{
    // On the first call buffersAllocated is false, so the buffers grow even if maxBlockSize equals
    // the stored maximum.
    if (maxBlock < maxBlockSize || !buffersAllocated)
    {
        // Never shrinks; what the new size adds beyond the old one reads as zero.
        const Index kept = buffersAllocated ? maxBlock : 0;
        for (auto* buffer : {&zeroBuffer, &dummyBuffer})
        {
            buffer->grow (maxBlockSize);
            fillSignal (buffer->data(), kept, maxBlockSize, 0.0);
        }
        buffersAllocated = true;
    }
    // On a first prepare at 44100 Hz with block 512, the rate matches the default but maxBlock is
    // 0, so set-up still runs.
    const bool rateChanged = !(rate == clock.sampleRate);
    const bool sizeChanged = maxBlockSize != maxBlock;
    if (rateChanged || sizeChanged)
    {
        clock.blockSize = static_cast<int> (maxBlockSize);
        maxBlock = maxBlockSize;
        clock.setSampleRate (rate);
    }
    // force re-runs set-up with an unchanged rate and size, and setups counts every run.
    if (rateChanged || sizeChanged || force)
    {
        setupObjectsForRate();
        for (std::size_t g = 0; g < grandchildCount; ++g)
            grandchildren[g]->prepare (rate, maxBlockSize);
        ++setups;
    }
}

void ChildPatcher::process (ConstSignalArray inputs, Index numInputs, SignalArray outputs, Index numOutputs,
                            Index n)
{
    // Stores the actual block length, which may be below maxBlock; maxBlock keeps the prepared
    // maximum.
    clock.blockSize = static_cast<int> (n);
    syncTime (engineTime());
    std::array<const SampleValue*, maxSignals> in{};
    std::array<SampleValue*, maxSignals> out{};
    const Index ins = numChannelInputs + numSignalInlets;
    const Index outs = numChannelOutputs + numSignalOutlets;
    for (Index i = 0; i < ins; ++i)
        in[i] = (inputs != nullptr && i < numInputs && inputs[i] != nullptr) ? inputs[i] : zeroBuffer.data();
    for (Index i = 0; i < outs; ++i)
        out[i] =
            (outputs != nullptr && i < numOutputs && outputs[i] != nullptr) ? outputs[i] : dummyBuffer.data();
    perform (in.data(), out.data(), n);
    // Advances by the block just performed, so the next syncTime starts from the following sample.
    clock.sampleCounter += static_cast<double> (n);
}

bool ChildPatcher::rest (Index n)
{
    clock.blockSize = static_cast<int> (n);
    syncTime (engineTime());
    restObjects (n);
    clock.sampleCounter += static_cast<double> (n);
    return true;
}

void ChildPatcher::restObjects (Index n) noexcept
{
    std::array<const SampleValue*, maxSignals> in{};
    std::array<SampleValue*, maxSignals> out{};
    // All maxSignals slots get the shared buffers, so an override reading any index finds silence.
    in.fill (zeroBuffer.data());
    out.fill (dummyBuffer.data());
    perform (in.data(), out.data(), n);
}

void ChildPatcher::perform (const SampleValue* const*, SampleValue* const* outputs, Index n) noexcept
{
    // By default the class's work is silence on all channel outputs and signal outlets.
    writeSilence (outputs, numChannelOutputs + numSignalOutlets, n);
}

void ChildPatcher::writeSilence (SampleValue* const* outputs, Index numOutputs, Index n) noexcept
{
    // The maxSignals bound keeps the loop within the pointer arrays when a caller passes a larger
    // count.
    for (Index i = 0; i < numOutputs && i < maxSignals; ++i)
        zeroSignal (outputs[i], n);
}

void ChildPatcher::processClockEvent (MillisecondTime time, ClockId id, bool hasValue, ParameterValue value)
{
    syncTime (time);
    onClock (id, hasValue, value);
}

void ChildPatcher::onOutletEvent (EngineLink*, OutletIndex, ParameterValue, MillisecondTime time)
{
    syncTime (time);
}

void ChildPatcher::onBufferUpdate (DataRefIndex index, MillisecondTime time)
{
    syncTime (time);
    // forEachChild does nothing when no ChildList has registered through forwardTo.
    forEachChild ([&] (ChildPatcher& c) { c.onBufferUpdate (index, time); });
}

void ChildPatcher::onTempo (MillisecondTime time, double bpm)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& c) { c.onTempo (time, bpm); });
}

void ChildPatcher::onTransport (MillisecondTime time, int state)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& c) { c.onTransport (time, state); });
}

void ChildPatcher::onBeatTime (MillisecondTime time, double beats)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& c) { c.onBeatTime (time, beats); });
}

void ChildPatcher::onTimeSignature (MillisecondTime time, int numerator, int denominator)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& c) { c.onTimeSignature (time, numerator, denominator); });
}

void ChildPatcher::onBarBeatUnits (MillisecondTime time, int bars, int beats, double units)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& c) { c.onBarBeatUnits (time, bars, beats, units); });
}

void ChildPatcher::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue v)
{
    syncTime (time);
    // The composite reacts before any of its children receives the message.
    handleNumber (tag, objectId, v);
    forEachChild ([&] (ChildPatcher& c) { c.onNumberMessage (tag, objectId, time, v); });
}

void ChildPatcher::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& v)
{
    syncTime (time);
    handleList (tag, objectId, v);
    forEachChild ([&] (ChildPatcher& c) { c.onListMessage (tag, objectId, time, v); });
}

void ChildPatcher::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    syncTime (time);
    handleBang (tag, objectId);
    forEachChild ([&] (ChildPatcher& c) { c.onBangMessage (tag, objectId, time); });
}

const char* ChildPatcher::tagToName (MessageTag tag)
{
    const auto known = [] (const char* name) { return name != nullptr && *name != '\0'; };
    // A null or empty own name counts as unknown, so the children are asked next.
    if (const char* own = ownName (tag); known (own))
        return own;
    const char* found = nullptr;
    forEachChild ([&] (ChildPatcher& c) {
        // Once a name is found, later children are no longer asked, so the first in member order
        // wins.
        if (const char* name = found == nullptr ? c.tagToName (tag) : nullptr; known (name))
            found = name;
    });
    return found;
}

void ChildPatcher::savePresetState (PatcherState& state)
{
    // A child that is not a composite writes nothing here; a class with its own preset state
    // overrides this.
    if (children == nullptr)
        return;
    syncTime (engineTime());
    auto& subStates = state.getSubState (childStatesKey);
    // Each child's state nests under its presetKey, which by default is its patch name.
    forEachChild ([&] (ChildPatcher& c) { c.savePresetState (subStates.getSubState (presetKey (c))); });
}

void ChildPatcher::loadPresetState (MillisecondTime time, const PatcherState& state)
{
    if (children == nullptr)
        return;
    const auto& subStates = state.getSubState (childStatesKey);
    forEachChild ([&] (ChildPatcher& c) { c.loadPresetState (time, subStates.getSubState (presetKey (c))); });
}

} // namespace RNBO
