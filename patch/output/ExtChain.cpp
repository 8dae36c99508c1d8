#include "patch/output/ExtChain.h"

#include "patch/objects/MessageTags.h"
#include "patch/objects/SignalOps.h"

#include <cmath>

namespace RNBO
{

namespace
{
constexpr MessageTag toggleId = tagHash ("OUT/EXT/toggle_obj-40");
constexpr MessageTag startupId = tagHash ("OUT/EXT/loadmess_obj-5");
constexpr const char* names[] = {"valin", "valout", "startupbang", "OUT/EXT/toggle_obj-40",
                                 "OUT/EXT/loadmess_obj-5"};

void multiply (double gain, const double* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = gain * in[i];
}
} // namespace

ExtChain::ExtChain() : ChildPatcher ("EXT", {2, 0, 2})
{
    keptSettings.reserve (typicalLength);
    numberInput.reserve (typicalLength);
}

void ExtChain::initializeMembers()
{
    inputGains = {};
    returnGains = {0.17, 0.17};
    wetGains = {};
    toggle = Toggle{};
    loadmess_obj_5.set (list{1.0});
    crossfade = SegmentRamp{30.0, 1.0};
    keptSettings.clear();
    applied = {};
    contour = 0.0;
    forEachChild (
        [this] (ChildPatcher& child)
        {
            child.link (getEngine(), this, this);
            child.initialize();
            child.setParameterOffset (0);
        });
}

void ExtChain::setupObjects()
{
    forEachChild ([] (ChildPatcher& child) { child.setUp(); });
}

void ExtChain::allocateBuffers()
{
    forEachChild ([] (ChildPatcher& child) { child.allocate(); });
}

void ExtChain::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    for (auto& b : work)
        if (b.size() < maxBlockSize)
            b.resize (maxBlockSize);
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
    forEachChild ([&] (ChildPatcher& child) { child.prepareToProcess (sampleRate, maxBlockSize, force); });
}

void ExtChain::startUp (MillisecondTime now)
{
    syncTime (now);
    del.startUp (getCurrentTime());
    blur.startUp (getCurrentTime());
    if (auto* engine = getEngine())
        engine->scheduleClockEvent (this, startupMessageEventId, getCurrentTime());
}

void ExtChain::perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index count) noexcept
{
    const int n = static_cast<int> (count);
    const double* in0 = inputs[0];
    const double* in1 = inputs[1];
    double* s0 = work[0].data();
    double* b0 = work[1].data();
    double* b1 = work[2].data();
    double* d0 = work[3].data();
    double* d1 = work[4].data();

    multiply (inputGains[0], in0, s0, n);
    if (blur.muted != 0)
    {
        zeroSignal (b0, count);
        zeroSignal (b1, count);
    }
    else
    {
        const double* in[2] = {in0, in1};
        double* out[2] = {b0, b1};
        blur.process (in, 2, out, 2, count);
    }
    if (del.muted != 0)
    {
        zeroSignal (d0, count);
        zeroSignal (d1, count);
    }
    else
    {
        const double* in[2] = {b0, b1};
        double* out[2] = {d0, d1};
        del.process (in, 2, out, 2, count);
    }

    // The products and sums in the patch's order; b0 and b1 are free again.
    multiply (returnGains[0], d0, b0, n);
    addSignals (b0, s0, s0, n);
    multiply (wetGains[0], s0, s0, n); // wet left
    multiply (returnGains[1], d1, b0, n);
    multiply (inputGains[1], in1, b1, n);
    addSignals (b0, b1, b1, n);
    multiply (wetGains[1], b1, b1, n); // wet right

    crossfade.process (d0, n, clock);
    linearCrossfade (d0, in0, s0, outputs[0], n);
    linearCrossfade (d0, in1, b1, outputs[1], n);
}

void ExtChain::receiveList (const list& values)
{
    if (&values != &keptSettings)
        keptSettings = values;
    const int present = static_cast<int> (std::min<Index> (values.size(), settingsCount));
    for (int k = present - 1; k >= 0; --k)
        apply (k, values[static_cast<Index> (k)]);
}

void ExtChain::receiveNumber (double x)
{
    numberInput.clear();
    numberInput.push (x);
    receiveList (numberInput);
}

void ExtChain::apply (int element, double value)
{
    applied[static_cast<std::size_t> (element)] = value;
    switch (element)
    {
    case 7:
        wetGains = {value, value};
        break;
    case 6:
        del.syncTime (getCurrentTime());
        del.setLowpassFrequencies (value);
        break;
    case 5:
        del.syncTime (getCurrentTime());
        del.setMixAmounts (value);
        break;
    case 4:
        setDelayRange (value);
        break;
    case 3:
        returnGains = {value, value};
        break;
    case 2:
        setBlurValue (value);
        break;
    case 1:
        inputGains.fill (std::trunc (value));
        break;
    default:
        setMute (std::trunc (value));
        break;
    }
}

void ExtChain::setMute (double x)
{
    const double on = toggle.setValue (x);
    del.muted = blur.muted = on != 0.0 ? 1 : 0;
}

void ExtChain::setBlurValue (double hz) noexcept
{
    blur.syncTime (getCurrentTime());
    blur.setLowpassFrequencies12 (hz);
    blur.syncTime (getCurrentTime());
    blur.setLowpassFrequencies43 (hz);
}

void ExtChain::setDelayRange (double ms)
{
    del.syncTime (getCurrentTime());
    del.number_obj_13_setValue (ms);
    del.syncTime (getCurrentTime());
    del.number_obj_37_setValue (ms);
}

void ExtChain::fireStartupMessage() noexcept
{
    if (const list* stored = loadmess_obj_5.bang())
        scheduleRamp (std::span<const double> (stored->begin(), stored->size()));
}

void ExtChain::processClockEvent (MillisecondTime time, ClockId id, bool, ParameterValue)
{
    syncTime (time);
    if (id == startupMessageEventId)
        fireStartupMessage();
}

void ExtChain::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, ParameterValue v)
{
    syncTime (time);
    if (tag == tags::valin && objectId == toggleId)
        setMute (v);
    forEachChild ([&] (ChildPatcher& child) { child.onNumberMessage (tag, objectId, time, v); });
}

void ExtChain::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& values)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onListMessage (tag, objectId, time, values); });
}

void ExtChain::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    syncTime (time);
    if (tag == tags::startupbang && objectId == startupId)
        fireStartupMessage();
    forEachChild ([&] (ChildPatcher& child) { child.onBangMessage (tag, objectId, time); });
}

void ExtChain::onBufferUpdate (DataRefIndex index, MillisecondTime time)
{
    forEachChild ([&] (ChildPatcher& child) { child.onBufferUpdate (index, time); });
}

void ExtChain::onTempo (MillisecondTime time, double bpm)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onTempo (time, bpm); });
}

void ExtChain::onTransport (MillisecondTime time, int state)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onTransport (time, state); });
}

void ExtChain::onBeatTime (MillisecondTime time, double beats)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onBeatTime (time, beats); });
}

void ExtChain::onTimeSignature (MillisecondTime time, int numerator, int denominator)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onTimeSignature (time, numerator, denominator); });
}

void ExtChain::onBarBeatUnits (MillisecondTime time, int bars, int beats, double units)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onBarBeatUnits (time, bars, beats, units); });
}

const char* ExtChain::tagToName (MessageTag tag)
{
    if (const char* own = tags::findName (names, tag))
        return own;
    for (ChildPatcher* child : {static_cast<ChildPatcher*> (&del), static_cast<ChildPatcher*> (&blur)})
        if (const char* name = child->tagToName (tag); name != nullptr && *name != '\0')
            return name;
    return "";
}

} // namespace RNBO
