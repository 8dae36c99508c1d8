/*
 * Runs a stereo low cut, high cut and mid peak in series and keeps their coefficients following
 * the tone list. receiveToneList feeds setFrequency and setMidGain, which update the shared
 * FilterCoefficients objects and the log2-frequency and dB glides; follow then writes the design
 * in force into both channels' biquads. process advances the glides in Glide::controlStep chunks,
 * calling follow for every stage before filtering each chunk. process also sets started; until
 * then a new frequency jumps instead of gliding. Clock events and start-up bangs set each stage's
 * Q from its start-up list.
 */
#include "patch/output/ToneSection.h"

#include "patch/PatchSupport.h"
#include "patch/objects/MessageTags.h"
#include "patch/objects/PatcherClock.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

namespace
{
// The system names this file uses more than once.
constexpr const char* highcutStartupName = "OUT/p_obj-71/loadmess_obj-9";
constexpr const char* midStartupName = "OUT/p_obj-71/loadmess_obj-21";
constexpr const char* lowcutStartupName = "OUT/p_obj-71/loadmess_obj-22";
constexpr const char* idleListBoxPath = "OUT/p_obj-71/message_obj-10";
constexpr const char* ownNames[] = {"listin",
                                    idleListBoxPath,
                                    "startupbang",
                                    highcutStartupName,
                                    midStartupName,
                                    lowcutStartupName,
                                    "listout"};
} // namespace

// Each start-up object pairs a clock event id and a system path with the stage whose Q it sets.
ToneSection::ToneSection (ChildPatcher& ownerPatcher)
    : TimedObject (ownerPatcher), filters{FilterCoefficients{FilterCoefficients::highPass},
                                          FilterCoefficients{FilterCoefficients::lowPass},
                                          FilterCoefficients{FilterCoefficients::peak}},
      startups{StartupQ{startupMessageEventId, highcutStartupName, highcutStage, {}},
               StartupQ{29237386, lowcutStartupName, lowcutStage, {}},
               StartupQ{-834257525, midStartupName, midStage, {}}}
{
    toneList.reserve (typicalLength);
}

void ToneSection::initializeMembers()
{
    filters = {FilterCoefficients{FilterCoefficients::highPass},
               FilterCoefficients{FilterCoefficients::lowPass}, FilterCoefficients{FilterCoefficients::peak}};
    for (auto& channel : biquads)
        for (auto& b : channel)
        {
            // Both channels' stages restart from empty coefficients and cleared history.
            b.setCoefficients ({});
            b.reset();
        }
    for (auto& s : startups)
        s.values.set (list{0.7});
    midGainDb = 0.0;
    for (auto& g : frequencyGlides)
        g.reset();
    midGainGlide.reset();
    midGainGlide.set (0.0);
    started = false;
    toneList.clear();
    clock = PatcherClock{};
}

void ToneSection::setupObjects()
{
    // In tone-list order: low cut 20 Hz, high cut 20000 Hz, mid 2550 Hz at 0 dB.
    toneListBox.set (list{20.0, 20000.0, 2550.0, 0.0});
}

void ToneSection::prepare (SampleRate sampleRate, Index maxBlockSize)
{
    // On the first prepare this is true only if the rate is not 44100, and after that whenever the
    // rate changes; t0 and t1 grow to the block size.
    const bool rateChanged = timing.prepare (sampleRate, maxBlockSize, {&t0, &t1});
    clock.setSampleRate (sampleRate);
    for (std::size_t s = 0; s < stageCount; ++s)
    {
        if (rateChanged)
        {
            // Only a rate change redesigns, since the stored designs depend on the rate.
            const auto& c = filters[s].redesign (sampleRate);
            for (auto& channel : biquads)
                channel[s].setCoefficients (c);
        }
        for (auto& channel : biquads)
            channel[s].prepare (timing.spec());
        frequencyGlides[s].prepare (sampleRate);
    }
    midGainGlide.prepare (sampleRate);
    // The next frequency after a prepare jumps, because setFrequency clears its glides until
    // process has run.
    started = false;
}

void ToneSection::scheduleStartupEvents()
{
    if (auto* engine = owner.getEngine())
        for (const auto& s : startups)
            engine->scheduleClockEvent (this, s.eventId, getCurrentTime());
}

void ToneSection::receiveToneList (const list& tone)
{
    toneList = tone;
    const Index n = tone.size();
    // Example: [100, 8000] sets the high cut to 8000 Hz, then the low cut to 100 Hz; the mid
    // frequency and gain keep their values.
    if (n > 3)
        setMidGain (tone[3]);
    if (n > 2)
        setMidFrequency (tone[2]);
    if (n > 1)
        setHighcutFrequency (tone[1]);
    if (n > 0)
        setLowcutFrequency (tone[0]);
}

void ToneSection::setMidGain (double dB) noexcept
{
    midGainDb = dB;
    // There is no follow here. The biquads take the new gain when element 2 of the same list calls
    // setFrequency for the mid stage, or when a glide runs follow.
    filters[midStage].setGain (dbToGain (dB));
}

void ToneSection::setFrequency (Stage s, double f) noexcept
{
    const double before = filters[s].frequency();
    filters[s].setFrequency (f, clock.sampleRate);
    auto& glide = frequencyGlides[s];
    // Glides happen only between two finite positive frequencies; 0, a negative, an infinite value
    // or NaN on either side resets the glide, and the stage jumps.
    if (f > 0.0 && before > 0.0 && std::isfinite (f) && std::isfinite (before))
    {
        // A glide already moving keeps its position and only retargets; otherwise it starts from
        // the previous frequency. For 1000 Hz to 2000 Hz it moves from log2 1000 ≈ 9.97 to ≈
        // 10.97, one octave.
        if (!glide.moving())
        {
            glide.reset();
            glide.set (std::log2 (before));
            glide.start();
        }
        glide.set (std::log2 (f));
    }
    else
        glide.reset();
    if (s == midStage)
        midGainGlide.set (midGainDb);
    if (!started)
    {
        // Before the first process since a start or prepare, both glides are cleared, so the
        // change lands at once.
        glide.reset();
        midGainGlide.reset();
    }
    follow (s);
}

void ToneSection::follow (Stage s) noexcept
{
    // A stage that is not moving gets the filter's own design, so a finished glide ends exactly on
    // it.
    const bool moving = frequencyGlides[s].moving() || (s == midStage && midGainGlide.moving());
    if (!moving)
    {
        for (auto& channel : biquads)
            channel[s].jumpTo (filters[s].coefficients());
        return;
    }
    const auto& filter = filters[s];
    // The frequency comes back from log2 space. Only the mid stage's gain glides; the other stages
    // use their filter's gain.
    const double f = frequencyGlides[s].moving() ? std::exp2 (frequencyGlides[s].value()) : filter.frequency();
    const double gain = s == midStage ? dbToGain (midGainGlide.value()) : filter.linearGain();
    const auto c = FilterCoefficients::design (filter.type(), f, gain, filter.q(), clock.sampleRate);
    for (auto& channel : biquads)
        channel[s].jumpTo (c);
}

bool ToneSection::gliding() const noexcept
{
    if (midGainGlide.moving())
        return true;
    for (const auto& g : frequencyGlides)
        if (g.moving())
            return true;
    return false;
}

void ToneSection::process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept
{
    started = true;
    // Without a glide, the whole block runs in one pass.
    if (gliding())
    {
        const int total = static_cast<int> (n);
        for (int from = 0; from < total; from += Glide::controlStep)
        {
            // With a step of S, a block of n samples runs in chunks of S, and the last chunk holds
            // n mod S samples when that is nonzero.
            const int m = std::min (Glide::controlStep, total - from);
            for (auto& g : frequencyGlides)
                g.advance (m);
            midGainGlide.advance (m);
            for (int s = 0; s < stageCount; ++s)
                follow (static_cast<Stage> (s));
            const double* in[2] = {inputs[Left] + from, inputs[Right] + from};
            double* out[2] = {outputs[Left] + from, outputs[Right] + from};
            run (in, out, m);
        }
    }
    else
        run (inputs, outputs, static_cast<int> (n));
    midGainGlide.start();
    clock.sampleCounter += static_cast<double> (n);
}

void ToneSection::run (const SampleValue* const* inputs, SampleValue* const* outputs, int count) noexcept
{
    // The low cut reads the inputs into t0 and t1, the high cut writes the outputs from them, and
    // the mid peak runs in place on the outputs. count must not exceed the block size prepare
    // sized t0 and t1 for.
    const double* in0 = inputs[Left];
    const double* in1 = inputs[Right];
    double* out0 = outputs[Left];
    double* out1 = outputs[Right];
    auto& left = biquads[0];
    auto& right = biquads[1];
    // Stage by stage, both channels at once; each input is read whole before any output is written.
    Biquad::processPair (left[lowcutStage], in0, t0.data(), right[lowcutStage], in1, t1.data(), count);
    Biquad::processPair (left[highcutStage], t0.data(), out0, right[highcutStage], t1.data(), out1, count);
    Biquad::processPair (left[midStage], out0, out0, right[midStage], out1, out1, count);
}

void ToneSection::fire (StartupQ& object) noexcept
{
    const list& values = object.values.contents();
    // An empty start-up list gives Q 0; the Q is only stored, and follow is not called.
    filters[object.target].setQ (values.empty() ? 0.0 : values[0]);
}

void ToneSection::processClockEvent (MillisecondTime time, ClockId id, bool, ParameterValue)
{
    syncTime (time);
    // Every start-up object whose id matches fires, after syncTime has moved the section to the
    // event's time.
    for (auto& s : startups)
        if (s.eventId == id)
            fire (s);
}

void ToneSection::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    if (tag != tags::startupbang)
        return;
    syncTime (time);
    for (auto& s : startups)
        if (objectId == tagHash (s.path))
            fire (s);
}

void ToneSection::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                   ParameterValue v)
{
    // Only a listin addressed to idleListBoxPath is stored; anything else is ignored.
    if (tag != tags::listin || objectId != tagHash (idleListBoxPath))
        return;
    syncTime (time);
    idleListBox.set (v);
}

void ToneSection::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& v)
{
    if (tag != tags::listin || objectId != tagHash (idleListBoxPath))
        return;
    syncTime (time);
    idleListBox.set (v);
}

const char* ToneSection::tagToName (MessageTag tag) noexcept
{
    // Linear search over ownNames, hashing each name on every call.
    for (const char* name : ownNames)
        if (tagHash (name) == tag)
            return name;
    return nullptr;
}

} // namespace RNBO
