/*
 * Runs two cross-fed delay lines. In each block, a path's ramp produces delay times in
 * milliseconds, its monitor passes them on or replaces them, and they are converted to samples for
 * the crossfading line. That line's output is low-passed and mixed at equal power with the other
 * channel's input. Each path's periodic clock draws a new random target for its ramp, and the
 * start-up message turns both clocks on through their toggles. Messages reach objects by the hash
 * of their system names, and perform shares the scratch buffers w0 to w2 between the two lines in
 * a fixed order.
 */
#include "patch/output/DelayPair.h"

#include "patch/objects/MessageTags.h"
#include "patch/objects/SignalOps.h"

#include <cmath>

namespace RNBO
{

namespace
{
// The system names this file uses more than once.
constexpr const char* rangeBBoxName = "OUT/EXT/del/number_obj-13";
constexpr const char* rangeABoxName = "OUT/EXT/del/number_obj-37";
constexpr const char* toggleBName = "OUT/EXT/del/toggle_obj-17";
constexpr const char* toggleAName = "OUT/EXT/del/toggle_obj-33";
constexpr const char* startupName = "OUT/EXT/del/loadmess_obj-26";
// In the order of the monitors array.
constexpr std::array<const char*, 4> monitorNames{"OUT/EXT/del/number~_obj-10", "OUT/EXT/del/number~_obj-22",
                                                  "OUT/EXT/del/number~_obj-29", "OUT/EXT/del/number~_obj-9"};
constexpr MessageTag rangeBBoxId = tagHash (rangeBBoxName);
constexpr MessageTag rangeABoxId = tagHash (rangeABoxName);
constexpr MessageTag toggleBId = tagHash (toggleBName);
constexpr MessageTag toggleAId = tagHash (toggleAName);
constexpr MessageTag startupId = tagHash (startupName);
constexpr std::array<MessageTag, 4> monitorIds{tagHash (monitorNames[0]), tagHash (monitorNames[1]),
                                               tagHash (monitorNames[2]), tagHash (monitorNames[3])};

// ownName searches this table for the name whose tag matches.
constexpr const char* names[] = {"valin",
                                 "valout",
                                 "format",
                                 "setup",
                                 "assign",
                                 "mode",
                                 "sig",
                                 "monitor",
                                 "bangin",
                                 "bangout",
                                 "startupbang",
                                 startupName,
                                 toggleAName,
                                 toggleBName,
                                 rangeABoxName,
                                 rangeBBoxName,
                                 monitorNames[1],
                                 monitorNames[2],
                                 monitorNames[0],
                                 monitorNames[3],
                                 "OUT/EXT/del/button_obj-14"};

// Equal-power weights: the square root only inside the open interval, else 0.
double powerWeight (double x) noexcept
{
    // The interval is open, so at x = ±1 the weight is exactly 0 and the ends of the mix are
    // exact.
    return x > -1.0 && x < 1.0 ? std::sqrt (1.0 - std::fabs (x)) : 0.0;
}

// mix limited to 0 to 1 (NaN counts as 0); out = w(m) dry + w(m - 1) wet.
void equalPowerMix (const double* dry, const double* wet, double amount, double* out, int n) noexcept
{
    // A NaN fails both comparisons and lands on 0.
    const double m = amount > 1.0 ? 1.0 : (amount > 0.0 ? amount : 0.0);
    // Dry gets sqrt(1 - m) and wet gets sqrt(m), so the squared gains sum to 1. At m = 0.5 both
    // are about 0.707; at m = 0 the wet gain is 0 and dry passes unchanged.
    const double dryGain = powerWeight (m), wetGain = powerWeight (m - 1.0);
    for (int i = 0; i < n; ++i)
        out[i] = dryGain * dry[i] + wetGain * wet[i];
}

// Each value is multiplied by rate / 1000: at 44100 Hz the initial 20 ms becomes 882 samples.
void msToSamplesInPlace (const double* ms, double* out, double sampleRate, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = msToSamples (ms[i], sampleRate);
}
} // namespace

RandomDelayPair::RandomDelayPair() : ChildPatcher ("del", {2, 0, 2}) {}

void RandomDelayPair::initializeMembers()
{
    // The pair starts muted, so the parent skips process until it sets this to 0.
    muted = 1;
    for (TargetPath* path : {&pathA, &pathB})
    {
        path->toggle = Toggle{};
        path->multiply = MultiplyObject{1.0};
        // The ramp time of 2000 ms matches the clock period, and the delay starts from 20 ms.
        path->ramp = SegmentRamp{2000.0, 20.0};
        path->random.setRange (1.0);
    }
    rangeABox = NumberBox{};
    rangeBBox = NumberBox{};
    monitors = {};
    lowpassFrequency = {2000.0, 2000.0};
    mix = {};
}

void RandomDelayPair::setupObjects()
{
    // The lines get a default spec here; setupObjectsForRate prepares them again for the real
    // rate.
    for (auto& l : lines)
        l.prepare (ProcessSpec{});
    for (auto& m : monitors)
        m.selectPass();
    rangeABox.setFormat (NumberBox::floatFormat);
    rangeBBox.setFormat (NumberBox::floatFormat);
    // B is seeded before A from shared state, so swapping these calls swaps the seeds the two
    // paths get.
    pathB.random.seedAtSetup (0.0);
    pathA.random.seedAtSetup (0.0);
}

void RandomDelayPair::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    // Buffers only grow: a smaller block size keeps the larger allocation.
    for (SignalBuffer* b : {&w0, &w1, &w2})
        if (b->size() < maxBlockSize)
            b->resize (maxBlockSize);
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
}

void RandomDelayPair::setupObjectsForRate()
{
    // Preparing a line clears it, so after a new rate both lines start silent and take their first
    // delay without a crossfade.
    for (auto& l : lines)
        l.prepare (processSpec());
    for (auto& lp : lowpass)
        lp.prepare (processSpec());
}

void RandomDelayPair::startUp (MillisecondTime now)
{
    startUpWith (now, startupMessageEventId, pathA.clock, pathB.clock);
}

void RandomDelayPair::perform (const SampleValue* const* inputs, SampleValue* const* outputs,
                               Index count) noexcept
{
    const int n = static_cast<int> (count);
    const double* in0 = inputs[0];
    const double* in1 = inputs[1];
    double* out0 = outputs[0];
    double* out1 = outputs[1];

    // Line 1: left input to the right output, timed by ramp B. The monitors on the ramps themselves
    // (number~_obj-10 and -9) only report, so they are not run.
    lines[0].process (in0, delayTimes (pathB, monitors[1], w0.data(), n), w1.data(), n);
    // The delay times in w0 have been read by the line, so the low-pass may overwrite w0 with the
    // filtered signal.
    lowpass[0].process (w1.data(), lowpassFrequency[0], w0.data(), n);
    equalPowerMix (in1, w0.data(), mix[0], out1, n);

    // Line 2: right input to the left output, timed by ramp A.
    lines[1].process (in1, delayTimes (pathA, monitors[2], w2.data(), n), w1.data(), n);
    lowpass[1].process (w1.data(), lowpassFrequency[1], w2.data(), n);
    equalPowerMix (in0, w2.data(), mix[1], out0, n);
}

void RandomDelayPair::restObjects (Index count) noexcept
{
    const int n = static_cast<int> (count);
    // The same buffers are used as in perform, so the crossfades follow exactly the delay times
    // they would have heard.
    lines[0].follow (delayTimes (pathB, monitors[1], w0.data(), n), n);
    lines[1].follow (delayTimes (pathA, monitors[2], w2.data(), n), n);
}

const double* RandomDelayPair::delayTimes (TargetPath& path, const SignalMonitor& monitor, double* out,
                                           int n) noexcept
{
    // The ramp writes milliseconds into w0. The monitor then passes them to w1 or, in mode 1,
    // replaces them with its set value, so a "sig" message fixes the delay time.
    path.ramp.process (w0.data(), n, clock);
    monitor.process (w0.data(), w1.data(), n);
    msToSamplesInPlace (w1.data(), out, sampleRate(), n);
    return out;
}

void RandomDelayPair::drawTarget (TargetPath& path)
{
    // A draw of 0 maps to 0.75 times the range and a draw of 1 to 1.25 times. With a range of 20,
    // the target lies between 15 and 25 ms.
    const double r = path.random.draw();
    const double target = path.multiply.left (targetScale.map (r));
    // As a one-element list, the target makes the ramp glide from where it stands now over its
    // ramp time.
    path.ramp.scheduleRamp (std::span<const double> (&target, 1), clock);
}

void RandomDelayPair::setToggle (TargetPath& path, double v)
{
    // The toggle's stored value decides on or off; without an engine only the toggle changes, not
    // the clock.
    const bool on = path.toggle.setValue (v) != 0.0;
    if (auto* engine = getEngine())
        path.clock.setOn (on, *engine, this, getCurrentTime());
}

// The target drawn here still uses the old range: the new one becomes the operand only afterwards.
void RandomDelayPair::setRange (TargetPath& path, NumberBox& box, double v)
{
    const double range = box.setValue (v);
    drawTarget (path);
    path.multiply.setRight (range);
}

void RandomDelayPair::setRangeB (double v)
{
    setRange (pathB, rangeBBox, v);
}

void RandomDelayPair::setRangeA (double v)
{
    setRange (pathA, rangeABox, v);
}

void RandomDelayPair::runStartupMessage()
{
    // A is turned on before B, and each starts its clock.
    setToggle (pathA, 1.0);
    setToggle (pathB, 1.0);
}

void RandomDelayPair::onClock (ClockId id, bool, ParameterValue)
{
    if (id == startupMessageEventId)
    {
        runStartupMessage();
        return;
    }
    for (TargetPath* path : {&pathA, &pathB})
    {
        // After the target is drawn, delivered lets the clock go on to its next period; without an
        // engine that step is skipped.
        if (path->clock.matches (id))
        {
            drawTarget (*path);
            if (auto* engine = getEngine())
                path->clock.delivered (*engine, this, getCurrentTime());
        }
    }
}

SignalMonitor* RandomDelayPair::findMonitor (MessageTag objectId) noexcept
{
    // monitorIds is in the same order as monitors, so the index carries over.
    for (std::size_t k = 0; k < monitorIds.size(); ++k)
        if (monitorIds[k] == objectId)
            return &monitors[k];
    return nullptr;
}

void RandomDelayPair::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v)
{
    // valin and format go only to the boxes and toggles; any other tag goes to a monitor, where
    // only mode and sig act. Unknown object ids are ignored.
    if (tag == tags::valin)
    {
        if (objectId == rangeBBoxId)
            setRangeB (v);
        else if (objectId == rangeABoxId)
            setRangeA (v);
        else if (objectId == toggleBId)
            setToggle (pathB, v);
        else if (objectId == toggleAId)
            setToggle (pathA, v);
    }
    else if (tag == tags::format)
    {
        if (objectId == rangeBBoxId)
            rangeBBox.setFormat (v);
        else if (objectId == rangeABoxId)
            rangeABox.setFormat (v);
    }
    else if (auto* monitor = findMonitor (objectId))
    {
        if (tag == tags::mode)
            monitor->setMode (v);
        else if (tag == tags::sig)
            monitor->setSignal (v);
    }
}

void RandomDelayPair::handleList (MessageTag tag, MessageTag objectId, const list& values)
{
    // Only the first element counts; an empty list is ignored.
    if (tag == tags::sig && !values.empty())
        if (auto* monitor = findMonitor (objectId))
            monitor->setSignal (values[0]);
}

void RandomDelayPair::handleBang (MessageTag tag, MessageTag objectId)
{
    if (tag == tags::startupbang && objectId == startupId)
        runStartupMessage();
}

const char* RandomDelayPair::ownName (MessageTag tag)
{
    // A tag not in names gives an empty string rather than null.
    const char* name = tags::findName (names, tag);
    return name != nullptr ? name : "";
}

} // namespace RNBO
