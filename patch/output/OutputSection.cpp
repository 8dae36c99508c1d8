/*
 * OUT's audio road and the setters that feed it. perform passes the pair through four work buffers
 * in turn: input biquads, EXT, the equaliser and the tone section, then the trim, Style and volume
 * glides, with LIM writing the outputs. Along the way the channel order swaps: after the tone
 * section the left channel sits in s3 and the right in s2. The gains bring left back to s0 and
 * right to s3 for LIM. STORE's setters keep their lists and set glide targets, which perform
 * applies from the next block on.
 */
#include "patch/output/OutputSection.h"

#include "patch/objects/MessageTags.h"

#include <algorithm>

namespace RNBO
{

namespace
{
// The system names this file uses more than once.
constexpr const char* styleGainBoxName = "OUT/message_obj-87";
constexpr MessageTag styleGainBoxId = tagHash (styleGainBoxName);
// Names that ownName can give back; any other tag is looked up among the tone section's names.
constexpr const char* names[] = {"listout", styleGainBoxName, "listin"};
} // namespace

OutputSection::OutputSection (const char* name) : ChildPatcher (name, {2, 0, 2})
{
    children.checkComplete();
    // Capacity is reserved here, while preparing, so that the kept lists rarely need to grow when
    // STORE writes them on the audio thread.
    fixedGainList.reserve (typicalLength);
    styleGainList.reserve (typicalLength);
    styleChainList.reserve (typicalLength);
    toneListCopy.reserve (typicalLength);
}

void OutputSection::initializeMembers()
{
    volumeGains = {};
    fixedGains = {3.0, 3.0};
    fixedGainList.clear();
    styleGains = {};
    styleGainKept = 0.0;
    styleGainList.clear();
    styleChainList.clear();
    toneListCopy.clear();
    styleGainBox.set (list{});
    // The glides start from the reset gains: 3.0 x 0 x 0 = 0, so the section stays silent until
    // Style and Volume are set.
    const double initial[gainGlideCount] = {fixedGains[0], styleGains[0], volumeGains[0]};
    for (int k = 0; k < gainGlideCount; ++k)
    {
        gainGlides[static_cast<std::size_t> (k)].reset();
        gainGlides[static_cast<std::size_t> (k)].set (initial[k]);
    }
    for (auto& b : inputBiquads)
        b.setCoefficients ({});
    // Each child is linked to the engine with OUT as its parent, then initialised with a parameter
    // offset of 0.
    for (ChildPatcher* child : children)
    {
        child->link (getEngine(), this, this);
        child->initialize();
        child->setParameterOffset (0);
    }
    tiltDesigner.setTarget (this);
}

void OutputSection::setupObjects()
{
    styleGainBox.set (list{1.678804});
    for (ChildPatcher* child : children)
        child->setUp();
}

void OutputSection::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    // Buffers only ever grow, and only here, so perform never resizes them.
    for (auto& b : work)
        if (b.size() < maxBlockSize)
            b.resize (maxBlockSize);
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
    for (ChildPatcher* child : children)
        child->prepareToProcess (sampleRate, maxBlockSize, force);
}

void OutputSection::setupObjectsForRate()
{
    for (auto& b : inputBiquads)
        b.prepare (processSpec());
    for (auto& g : gainGlides)
        g.prepare (processSpec().sampleRate);
}

void OutputSection::startUp (MillisecondTime now)
{
    // OUT, LIM, EQ, its bands and the tone section share one time before the tone section
    // schedules its start-up events.
    syncTime (now);
    LIM.syncTime (now);
    EQ.syncTime (now);
    for (auto& band : EQ.bands)
        band.syncTime (now);
    toneSection.syncTime (now);
    toneSection.scheduleStartupEvents();
    EXT.startUp (now);
    tiltDesigner.startUp (now);
}

void OutputSection::perform (const SampleValue* const* inputs, SampleValue* const* outputs,
                             Index count) noexcept
{
    const int n = static_cast<int> (count);
    double* s0 = work[0].data();
    double* s1 = work[1].data();
    double* s2 = work[2].data();
    double* s3 = work[3].data();

    // Left goes into s0 and right into s1.
    Biquad::processPair (inputBiquads[0], inputs[0], s0, inputBiquads[1], inputs[1], s1, n);
    {
        const double* in[2] = {s0, s1};
        double* out[2] = {s2, s3};
        EXT.process (in, 2, out, 2, count);
    }
    {
        const double* in[2] = {s2, s3};
        // EQ writes left to s1 and right to s0; the tone section then writes left to s3 and right
        // to s2.
        double* out[2] = {s1, s0};
        EQ.process (in, out, count);
    }
    {
        const double* in[2] = {s1, s0};
        double* out[2] = {s3, s2};
        toneSection.process (in, out, count);
    }

    // Trim, Style and volume in series; left leaves in s0, right in s3.
    auto& [fixed, style, volume] = gainGlides;
    // While any glide moves, the three gains are stepped every sample. Otherwise each constant
    // gain is applied in its own pass over the block.
    if (fixed.moving() || style.moving() || volume.moving())
    {
        for (int i = 0; i < n; ++i)
        {
            const double f = fixed.next(), g = style.next(), v = volume.next();
            // Left is read from s3 before s3 takes the right channel.
            const double left = s3[i] * f * g * v;
            s3[i] = s2[i] * f * g * v;
            s0[i] = left;
        }
    }
    else
    {
        const double f = fixed.value(), g = style.value(), v = volume.value();
        for (int i = 0; i < n; ++i)
        {
            // s3 serves as scratch for the left channel; the right pass then reads only from s2.
            s0[i] = s3[i] * f;
            s3[i] = s0[i] * g;
            s0[i] = s3[i] * v;
        }
        for (int i = 0; i < n; ++i)
        {
            s3[i] = s2[i] * f;
            s2[i] = s3[i] * g;
            s3[i] = s2[i] * v;
        }
    }
    for (auto& g : gainGlides)
        g.start();
    {
        const double* in[2] = {s0, s3};
        LIM.process (in, outputs, count);
    }
    // The tilt designer gets no channels, only the block's length.
    tiltDesigner.process (nullptr, 0, nullptr, 0, count);
}

void OutputSection::restObjects (Index n) noexcept
{
    const bool gainsMoving =
        std::any_of (gainGlides.begin(), gainGlides.end(), [] (const Glide& g) { return g.moving(); });
    // When gains or tone settings are moving, the whole section runs as in processing, on silence.
    if (gainsMoving || toneSection.gliding())
        return ChildPatcher::restObjects (n);
    for (auto& g : gainGlides)
        g.start();
    for (ChildPatcher* child : children)
        child->rest (n);
}

void OutputSection::setInputCoefficient (int k, double value) noexcept
{
    for (auto& b : inputBiquads)
    {
        BiquadCoefficients c = b.coefficients();
        double* fields[5] = {&c.a0, &c.a1, &c.a2, &c.b1, &c.b2};
        // Index k selects a0, a1, a2, b1 or b2 in that order. A k outside 0 to 4 changes nothing,
        // though the coefficients are still set again.
        if (k >= 0 && k < 5)
            *fields[k] = value;
        b.setCoefficients (c);
    }
}

void OutputSection::setStyleGainPair (double gain)
{
    styleGainKept = gain;
    styleGainList.clear();
    styleGainList.push (gain);
    styleGains = {gain, gain};
    gainGlides[styleGlide].set (gain);
}

void OutputSection::setFixedGains (const list& values)
{
    fixedGainList = values;
    // An empty list sets the trim to 0, which mutes the section.
    const double g = values.empty() ? 0.0 : values[0];
    fixedGains[1] = g;
    fixedGains[0] = g;
    gainGlides[fixedGlide].set (g);
}

// STORE's limiter list: LIM's mode, then lim's levels and look-ahead, then lim's own inlet.
// STORE's limiter list: LIM's mode, then lim's levels and look-ahead, then lim's own inlet.
void OutputSection::receiveLimiterSettings (const list& values)
{
    LIM.receiveSettings (values, getCurrentTime());
}

void OutputSection::receiveStyleList (const list& values)
{
    styleChainList = values;
    // The tilt designer is brought to OUT's time before it takes the list.
    tiltDesigner.syncTime (getCurrentTime());
    tiltDesigner.receiveStyleList (values);
}

void OutputSection::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v)
{
    // The message box only stores the value; every message still reaches the tone section.
    if (tag == tags::listin && objectId == styleGainBoxId)
        styleGainBox.set (v);
    toneSection.onNumberMessage (tag, objectId, getCurrentTime(), v);
}

void OutputSection::handleList (MessageTag tag, MessageTag objectId, const list& values)
{
    if (tag == tags::listin && objectId == styleGainBoxId)
        styleGainBox.set (values);
    toneSection.onListMessage (tag, objectId, getCurrentTime(), values);
}

void OutputSection::handleBang (MessageTag tag, MessageTag objectId)
{
    toneSection.onBangMessage (tag, objectId, getCurrentTime());
}

const char* OutputSection::ownName (MessageTag tag)
{
    if (const char* own = tags::findName (names, tag))
        return own;
    return ToneSection::tagToName (tag);
}

} // namespace RNBO
