/*
 * Tracks the transport as three timelines: the tempo and run state in force (as per-sample buffers
 * for the current block plus current values), beat anchors stored as flat (beat, time) pairs, and
 * time signatures stored as flat (numerator, denominator, time) triples. The on-handlers read the
 * position under the old settings before recording a change, so beat time stays continuous across
 * it. advance then trims each list to its last entry at block end. The lists must never be empty,
 * because the queries read their first entries as defaults.
 */
#include "patch/top/TransportModel.h"

#include <cmath>

namespace RNBO
{

TransportModel::TransportModel()
{
    // Reserving up front lets the handlers push a few entries per block without allocating.
    beatAnchors.reserve (32);
    timeSignatures.reserve (48);
    reset();
}

void TransportModel::reset()
{
    currentTempo = 120.0;
    currentState = 0;
    tempoRefill = stateRefill = false;
    offsetInBeats = 0.0;
    beatAnchors.clear();
    // One anchor, beat 0 at time 0, and one 4/4 signature at time 0 keep both lists non-empty for
    // the queries.
    beatAnchors.push (0.0);
    beatAnchors.push (0.0);
    timeSignatures.clear();
    timeSignatures.push (4.0);
    timeSignatures.push (4.0);
    timeSignatures.push (0.0);
}

void TransportModel::resizeSignals (Index maxBlockSize)
{
    // The buffers only grow; a smaller block size keeps the larger storage.
    if (tempoBuffer.size() < maxBlockSize)
    {
        tempoBuffer.resize (maxBlockSize);
        stateBuffer.resize (maxBlockSize);
    }
}

void TransportModel::fillSignals (Index n) noexcept
{
    fillSignal (tempoBuffer.data(), 0, n, currentTempo);
    fillSignal (stateBuffer.data(), 0, n, currentState);
    tempoRefill = stateRefill = false;
}

long long TransportModel::offsetOf (const Block& block, MillisecondTime time) noexcept
{
    // Example: engine time 1000 ms, event at 1001 ms, 48 kHz gives 48 samples; with a 64-sample
    // block that is offset 48, while 1001.5 ms gives 72 and so -1. Times before the block clamp to
    // offset 0.
    const double elapsed = time - block.engineTime;
    const double samples = std::trunc ((elapsed > 0.0 ? elapsed : 0.0) * block.sampleRate * 0.001);
    return samples < static_cast<double> (block.blockSize) ? static_cast<long long> (samples) : -1;
}

double TransportModel::tempoAt (const Block& block, MillisecondTime time) const noexcept
{
    const auto k = offsetOf (block, time);
    return k >= 0 && tempoBuffer.size() > static_cast<Index> (k) ? tempoBuffer.data()[k] : currentTempo;
}

double TransportModel::stateAt (const Block& block, MillisecondTime time) const noexcept
{
    const auto k = offsetOf (block, time);
    return k >= 0 && stateBuffer.size() > static_cast<Index> (k) ? stateBuffer.data()[k] : currentState;
}

double TransportModel::beatTimeAt (const Block& block, MillisecondTime time) const noexcept
{
    double beat = beatAnchors[0], anchorTime = beatAnchors[1];
    // The scan keeps the last pair in list order whose time is not after the query, not the one
    // with the latest time.
    for (Index i = 0; i + 1 < beatAnchors.size(); i += 2)
        if (beatAnchors[i + 1] <= time)
        {
            beat = beatAnchors[i];
            anchorTime = beatAnchors[i + 1];
        }
    if (stateAt (block, time) == 0.0)
        return beat;
    // ms × 0.008 / 480 equals ms / 60000, so 120 bpm over 500 ms adds exactly one beat.
    return beat + tempoAt (block, time) * (time - anchorTime) * 0.008 / 480.0;
}

std::pair<int, int> TransportModel::signatureAt (MillisecondTime time) const noexcept
{
    std::pair<int, int> result{static_cast<int> (timeSignatures[0]), static_cast<int> (timeSignatures[1])};
    for (Index i = 0; i + 2 < timeSignatures.size(); i += 3)
        if (timeSignatures[i + 2] <= time)
            result = {static_cast<int> (timeSignatures[i]), static_cast<int> (timeSignatures[i + 1])};
    return result;
}

bool TransportModel::onTempo (const Block& block, MillisecondTime time, double bpm) noexcept
{
    if (bpm == tempoAt (block, time))
        return false;
    // The beat is read before the buffer changes, so the new anchor is where the old tempo had
    // carried the position.
    const double beat = beatTimeAt (block, time);
    beatAnchors.push (beat);
    beatAnchors.push (time);
    if (const auto k = offsetOf (block, time); k >= 0)
        fillSignal (tempoBuffer.data(), static_cast<Index> (k), block.blockSize, bpm);
    currentTempo = bpm;
    tempoRefill = true;
    return true;
}

bool TransportModel::onTransport (const Block& block, MillisecondTime time, int runState) noexcept
{
    if (static_cast<double> (runState) == stateAt (block, time))
        return false;
    const double beat = beatTimeAt (block, time);
    beatAnchors.push (beat);
    beatAnchors.push (time);
    if (const auto k = offsetOf (block, time); k >= 0)
        fillSignal (stateBuffer.data(), static_cast<Index> (k), block.blockSize, runState);
    currentState = runState;
    stateRefill = true;
    return true;
}

bool TransportModel::onBeatTime (const Block& block, MillisecondTime time, double beats) noexcept
{
    const double c = beatTimeAt (block, time);
    const bool differs = std::fabs (beats - c) > 0.001;
    // A request within 0.001 beats of the computed position still adds an anchor, but at the
    // computed value, so the position does not jump.
    beatAnchors.push (differs ? beats : c);
    beatAnchors.push (time);
    return differs;
}

bool TransportModel::onTimeSignature (const Block& block, MillisecondTime time, int numerator,
                                      int denominator) noexcept
{
    const auto [oldN, oldD] = signatureAt (time);
    if (oldN == numerator && oldD == denominator)
        return false;
    // ticks is the tick count of one old-denominator beat, at 480 per quarter note.
    const double ticks = 4.0 / oldD * 480.0;
    const double p = beatTimeAt (block, time) * (oldD * 0.25) + offsetInBeats;
    double bars = std::trunc (p / oldN);
    const double r = p - bars * oldN;
    double beats = 0.0, units = 0.0;
    if (p >= 0.0)
    {
        beats = std::trunc (r);
        units = (r - std::trunc (r)) * ticks;
    }
    else if (r != 0.0)
    {
        bars -= 1.0;
        beats = std::trunc (r) + oldN;
        units = (r - std::trunc (r)) * ticks;
        if (units != 0.0)
        {
            beats -= 1.0;
            units += ticks;
        }
    }
    // The bar and beat are passed 1-based, so the same musical position carries its bar numbering
    // into the new signature.
    computeBarOffset (block, time, numerator, denominator, bars + 1.0, beats + 1.0, units);
    timeSignatures.push (numerator);
    timeSignatures.push (denominator);
    timeSignatures.push (time);
    return true;
}

bool TransportModel::onBarBeatUnits (const Block& block, MillisecondTime time, int bars, int beats,
                                     double units) noexcept
{
    const auto [n, d] = signatureAt (time);
    computeBarOffset (block, time, n, d, bars, beats, units);
    return true;
}

void TransportModel::computeBarOffset (const Block& block, MillisecondTime time, int numerator,
                                       int denominator, double bars, double beats, double units) noexcept
{
    const double ticks = 4.0 / denominator * 480.0;
    // Units exactly equal to one beat's ticks are not carried into beats.
    while (units > ticks)
    {
        units -= ticks;
        beats += 1.0;
    }
    // The offset is the requested position in denominator beats minus the current beat time
    // converted to those beats, so that beat time × d/4 + offset gives back the requested
    // position.
    offsetInBeats = numerator * (bars - 1.0) + (beats - 1.0) + units / ticks -
                    beatTimeAt (block, time) * (denominator * 0.25);
}

void TransportModel::keepLast (list& entries, Index width) noexcept
{
    if (entries.size() <= width)
        return;
    const Index start = entries.size() - width;
    for (Index i = 0; i < width; ++i)
        entries[i] = static_cast<const list&> (entries)[start + i];
    while (entries.size() > width)
        entries.pop();
}

void TransportModel::advance (Index n) noexcept
{
    // Refilling from sample 0 makes the next block start uniform, replacing the partial fills from
    // the handlers.
    if (tempoRefill)
    {
        fillSignal (tempoBuffer.data(), 0, n, currentTempo);
        tempoRefill = false;
    }
    if (stateRefill)
    {
        fillSignal (stateBuffer.data(), 0, n, currentState);
        stateRefill = false;
    }
    keepLast (beatAnchors, 2);
    keepLast (timeSignatures, 3);
}

} // namespace RNBO
