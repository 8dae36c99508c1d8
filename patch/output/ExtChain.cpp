/*
 * Runs EXT's stereo chain block by block. The input gain, Blur~ and del fill the work buffers, and
 * the return and wet gains turn them into a wet pair. The crossfade ramp then blends that pair
 * against the untouched input. Settings lists are applied from element 7 down to 0. The three
 * gains and three child settings are routed through Glides, and while any child glide moves the
 * block is cut into Glide::controlStep chunks so the children's settings update between chunks. At
 * start-up a clock event fires the stored message that starts the crossfade ramp, and the toggle
 * mutes both children together.
 */
#include "patch/output/ExtChain.h"

#include "patch/objects/MessageTags.h"
#include "patch/objects/SignalOps.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

namespace
{
// The system names this file uses more than once.
constexpr const char* toggleName = "OUT/EXT/toggle_obj-40";
constexpr const char* startupName = "OUT/EXT/loadmess_obj-5";
// Hashed at compile time so handleNumber and handleBang compare plain tags against the object ids.
constexpr MessageTag toggleId = tagHash (toggleName);
constexpr MessageTag startupId = tagHash (startupName);
// The lookup table for ownName; every tag this file answers to must be listed here.
constexpr const char* names[] = {"valin", "valout", "startupbang", toggleName,
                                 startupName};

// Works element by element, so out may be the same buffer as in, which performHeld relies on.
void multiply (double gain, const double* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = gain * in[i];
}
} // namespace

ExtChain::ExtChain() : ChildPatcher ("EXT", {2, 0, 2})
{
    // Reserved here on the preparing thread so that audio-thread list copies up to typicalLength
    // do not allocate.
    keptSettings.reserve (typicalLength);
    numberInput.reserve (typicalLength);
    children.checkComplete();
}

void ExtChain::initializeMembers()
{
    inputGains = {};
    returnGains = {0.17, 0.17};
    wetGains = {};
    for (auto* g : {&glides[0], &glides[1], &glides[2], &childGlides[0], &childGlides[1], &childGlides[2]})
        g->reset();
    setGain (inputSlot, 0.0);
    setGain (returnSlot, 0.17);
    setGain (wetSlot, 0.0);
    toggle = Toggle{};
    // The start-up message's stored list, a ramp target of 1, which fireStartupMessage sends.
    crossfadeStartup.set (list{1.0});
    crossfade = SegmentRamp{30.0, 1.0};
    keptSettings.clear();
    applied = {};
    contour = 0.0;
    // Each child is linked to the same engine with EXT as its parent before it is initialised.
    for (ChildPatcher* child : children)
    {
        child->link (getEngine(), this, this);
        child->initialize();
        child->setParameterOffset (0);
    }
}

void ExtChain::setupObjects()
{
    for (ChildPatcher* child : children)
        child->setUp();
}

void ExtChain::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    // Buffers only grow, so a smaller block size keeps the existing storage.
    for (auto* b : {&work[0], &work[1], &work[2], &work[3], &work[4], &gainWork[0], &gainWork[1], &gainWork[2]})
        if (b->size() < maxBlockSize)
            b->resize (maxBlockSize);
    for (auto* g : {&glides[0], &glides[1], &glides[2], &childGlides[0], &childGlides[1], &childGlides[2]})
        g->prepare (sampleRate);
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
    for (ChildPatcher* child : children)
        child->prepareToProcess (sampleRate, maxBlockSize, force);
}

void ExtChain::startUp (MillisecondTime now)
{
    // Children are started at EXT's re-synced time, and the start-up event is scheduled for that
    // same time, so it reaches onClock and then fireStartupMessage.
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
    double* b1 = work[2].data();
    double* d0 = work[3].data();
    // Kept so runChain can offset both inputs by its chunk start.
    currentInputs = {in0, in1};

    if (childGlidesMoving())
    {
        // The children's settings step along their glides every few samples.
        for (int from = 0; from < n; from += Glide::controlStep)
        {
            // The last chunk may be shorter; with a step of 16, a block of 40 runs as 16, 16 and 8
            // samples.
            const int m = std::min (Glide::controlStep, n - from);
            for (auto& g : childGlides)
                g.advance (m);
            setChildren (childGlides[blurSlot].value(), childGlides[mixSlot].value(),
                         childGlides[cutoffSlot].value());
            runChain (from, m);
        }
    }
    else
        runChain (0, n);
    // Every glide is started once a block has sounded, so from then on, as the header describes,
    // new settings glide instead of jumping.
    for (auto* g : {&glides[0], &glides[1], &glides[2], &childGlides[0], &childGlides[1], &childGlides[2]})
        g->start();

    // work[3] is reused for the ramp; runChain has already consumed del's left output there.
    crossfade.process (d0, n, clock);
    linearCrossfade (d0, in0, s0, outputs[0], n);
    linearCrossfade (d0, in1, b1, outputs[1], n);
}

void ExtChain::restObjects (Index count) noexcept
{
    // While anything glides, the gains must follow the signal sample by sample, so the whole chain
    // runs on silence instead of resting.
    if (childGlidesMoving() || glides[inputSlot].moving() || glides[returnSlot].moving() ||
        glides[wetSlot].moving())
        return ChildPatcher::restObjects (count);
    for (auto* g : {&glides[0], &glides[1], &glides[2], &childGlides[0], &childGlides[1], &childGlides[2]})
        g->start();
    // Only unmuted children rest, matching runChain, which never calls muted ones.
    if (blur.muted == 0)
        blur.rest (count);
    if (del.muted == 0)
        del.rest (count);
    // The ramp needs a scratch buffer to advance; work[3] holds nothing else between blocks.
    if (crossfade.moving())
        crossfade.process (work[3].data(), static_cast<int> (count), clock);
}

bool ExtChain::childGlidesMoving() const noexcept
{
    for (const auto& g : childGlides)
        if (g.moving())
            return true;
    return false;
}

void ExtChain::setChildren (double blurHz, double mix, double cutoffHz) noexcept
{
    setBlurValue (blurHz);
    // del is re-timed before each setter so both land at the current time.
    del.syncTime (getCurrentTime());
    del.setMixAmounts (mix);
    del.syncTime (getCurrentTime());
    del.setLowpassFrequencies (cutoffHz);
}

// Samples [from, from + n) of the block: the input gain, Blur~, del and the gains into the wet pair.
void ExtChain::runChain (int from, int n) noexcept
{
    const Index count = static_cast<Index> (n);
    const double* in0 = currentInputs[0] + from;
    const double* in1 = currentInputs[1] + from;
    double* s0 = work[0].data() + from;
    double* b0 = work[1].data() + from;
    double* b1 = work[2].data() + from;
    double* d0 = work[3].data() + from;
    double* d1 = work[4].data() + from;

    // Only the left input gain is applied here; the right one is applied later, with the return
    // and wet gains.
    multiply (inputGains[0], in0, s0, n);
    // Blur~ feeds del, so a muted Blur~ sends zeros on into del's inputs.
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

    if (glides[inputSlot].moving() || glides[returnSlot].moving() || glides[wetSlot].moving())
        performGliding (in0, in1, s0, b1, d0, d1, n);
    else
    {
        // The products and sums in the patch's order; b0 and b1 are free again.
        performHeld (in1, s0, b0, b1, d0, d1, n);
    }
}

void ExtChain::performHeld (const double* in1, double* s0, double* b0, double* b1,
                            const double* d0, const double* d1, int n) noexcept
{
    // Wet left is wet × (input × in0 + return × d0); with gains 1, 0.17 and 1, in0 = 0.5 and d0 =
    // 0.2 it comes to 0.534.
    multiply (returnGains[0], d0, b0, n);
    addSignals (b0, s0, s0, n);
    multiply (wetGains[0], s0, s0, n); // wet left
    multiply (returnGains[1], d1, b0, n);
    // b1 held Blur~'s right output, which del has already consumed, so it can take the gained
    // right input.
    multiply (inputGains[1], in1, b1, n);
    addSignals (b0, b1, b1, n);
    multiply (wetGains[1], b1, b1, n); // wet right
}

// As performHeld, with each gain a sample of its glide (the input gain too, so s0 is overwritten).
void ExtChain::performGliding (const double* in0, const double* in1, double* s0, double* b1, const double* d0,
                               const double* d1, int n) noexcept
{
    double* gi = gainWork[inputSlot].data();
    double* gr = gainWork[returnSlot].data();
    double* gw = gainWork[wetSlot].data();
    glides[inputSlot].fill (gi, n);
    glides[returnSlot].fill (gr, n);
    glides[wetSlot].fill (gw, n);
    for (int i = 0; i < n; ++i)
    {
        s0[i] = (gr[i] * d0[i] + gi[i] * in0[i]) * gw[i]; // wet left
        b1[i] = (gr[i] * d1[i] + gi[i] * in1[i]) * gw[i]; // wet right
    }
}

void ExtChain::setGain (Gain g, double value) noexcept
{
    // Both channels always share one value, and the glide's target follows it.
    gains (g) = {value, value};
    glides[g].set (value);
}

void ExtChain::receiveList (const list& values)
{
    // Skipped when the kept list is re-applied to itself.
    if (&values != &keptSettings)
        keptSettings = values;
    // Elements past the eighth are kept but not applied; for [0, 1, 500] only the blur cut-off,
    // input gain and mute change, in that order.
    const int present = static_cast<int> (std::min<Index> (values.size(), settingsCount));
    for (int k = present - 1; k >= 0; --k)
        apply (k, values[static_cast<Index> (k)]);
}

void ExtChain::receiveNumber (double x)
{
    // Reuses the reserved list, so [x] reaches only element 0, the mute.
    numberInput.clear();
    numberInput.push (x);
    receiveList (numberInput);
}

void ExtChain::apply (int element, double value)
{
    // Records the raw value, before any truncation.
    applied[static_cast<std::size_t> (element)] = value;
    switch (element)
    {
    case 7:
        setGain (wetSlot, value);
        break;
    case 6:
        childGlides[cutoffSlot].set (value);
        // When the glide is not moving, the value applies at once; otherwise perform's chunk loop
        // carries it along the glide.
        if (!childGlides[cutoffSlot].moving())
        {
            del.syncTime (getCurrentTime());
            del.setLowpassFrequencies (value);
        }
        break;
    case 5:
        childGlides[mixSlot].set (value);
        if (!childGlides[mixSlot].moving())
        {
            del.syncTime (getCurrentTime());
            del.setMixAmounts (value);
        }
        break;
    case 4:
        setDelayRange (value);
        break;
    case 3:
        setGain (returnSlot, value);
        break;
    case 2:
        childGlides[blurSlot].set (value);
        if (!childGlides[blurSlot].moving())
            setBlurValue (value);
        break;
    case 1:
        // Truncated toward zero, so 0.9 gives an input gain of 0.
        setGain (inputSlot, std::trunc (value));
        break;
    default:
        setMute (std::trunc (value));
        break;
    }
}

void ExtChain::setMute (double x)
{
    // Any non-zero toggle value mutes Blur~ and del together.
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
    del.setRangeB (ms);
    del.syncTime (getCurrentTime());
    del.setRangeA (ms);
}

void ExtChain::fireStartupMessage() noexcept
{
    // Nothing is scheduled if the message box returns no list.
    if (const list* stored = crossfadeStartup.bang())
        scheduleRamp (std::span<const double> (stored->begin(), stored->size()));
}

void ExtChain::onClock (ClockId id, bool, ParameterValue)
{
    if (id == startupMessageEventId)
        fireStartupMessage();
}

void ExtChain::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v)
{
    if (tag == tags::valin && objectId == toggleId)
        setMute (v);
}

void ExtChain::handleBang (MessageTag tag, MessageTag objectId)
{
    if (tag == tags::startupbang && objectId == startupId)
        fireStartupMessage();
}

const char* ExtChain::ownName (MessageTag tag)
{
    return tags::findName (names, tag);
}

} // namespace RNBO
