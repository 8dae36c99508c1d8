#pragma once

// The top patcher's transport model: tempo and running state (with per-sample signals for the block),
// beat-time anchors, time-signature changes and the bar offset. The handlers record changes and say
// whether the event is to be forwarded to the children; the queries tell beat time and signature at
// any moment.
//
// Threads: prepare on the preparing thread (may allocate); everything else on the thread that drives
// the engine. The anchor and signature lists keep their storage, so a few changes per block do not
// allocate.

#include "patch/SignalBuffer.h"
#include "platform/rnbo/RNBO_List.h"

#include <utility>

namespace RNBO
{

class TransportModel
{
public:
    // Where in the engine's current block the events fall.
    struct Block
    {
        MillisecondTime engineTime = 0.0;
        double sampleRate = 44100.0;
        Index blockSize = 0;
    };

    TransportModel();

    // Defaults: 120 bpm, stopped, beat 0 at time 0, 4/4, no bar offset.
    void reset();
    // Sizes both signals (keeping their content) and fills them with the values in force.
    void resizeSignals (Index maxBlockSize);
    void fillSignals (Index n) noexcept;

    // Handlers; each returns true when the event goes on to the children.
    bool onTempo (const Block& block, MillisecondTime time, double bpm) noexcept;
    bool onTransport (const Block& block, MillisecondTime time, int state) noexcept;
    bool onBeatTime (const Block& block, MillisecondTime time, double beats) noexcept;
    bool onTimeSignature (const Block& block, MillisecondTime time, int numerator, int denominator) noexcept;
    bool onBarBeatUnits (const Block& block, MillisecondTime time, int bars, int beats,
                         double units) noexcept;

    // End of a block: refill the signals that changed and keep only the latest anchor and signature.
    void advance (Index n) noexcept;

    double beatTimeAt (const Block& block, MillisecondTime time) const noexcept;
    std::pair<int, int> signatureAt (MillisecondTime time) const noexcept;
    double tempo() const noexcept { return currentTempo; }
    int state() const noexcept { return currentState; }
    double barOffset() const noexcept { return offsetInBeats; }
    const list& anchors() const noexcept { return beatAnchors; }
    const list& signatures() const noexcept { return timeSignatures; }
    const SampleValue* tempoSignal() const noexcept { return tempoBuffer.data(); }

private:
    // trunc(max(0, t - engine time) x rate / 1000), or -1 when it falls beyond the block.
    static long long offsetOf (const Block& block, MillisecondTime time) noexcept;
    double tempoAt (const Block& block, MillisecondTime time) const noexcept;
    double stateAt (const Block& block, MillisecondTime time) const noexcept;
    void computeBarOffset (const Block& block, MillisecondTime time, int numerator, int denominator,
                           double bars, double beats, double units) noexcept;
    static void keepLast (list& entries, Index width) noexcept;

    double currentTempo = 120.0;
    int currentState = 0;
    bool tempoRefill = false;
    bool stateRefill = false;
    double offsetInBeats = 0.0;
    list beatAnchors;    // beat, time
    list timeSignatures; // numerator, denominator, time
    SignalBuffer tempoBuffer, stateBuffer;
};

} // namespace RNBO
