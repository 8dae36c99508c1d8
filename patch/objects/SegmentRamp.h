#pragma once

#include "patch/objects/PatcherClock.h"

#include <array>
#include <span>

namespace RNBO
{

// Ramp generator: turns values, or (value, time) pairs, into straight-line segments of a signal. A new
// list cuts the segment in progress where it stands at the event's sample and starts from there.
// STORE's control ramps, the top level's ramps and the output section's ramps are all this object.
//
// Segments live in a fixed array: nothing allocates. When more segments are pending than it holds, the
// oldest is completed at once (its target becomes the value) to make room.
//
// Threads: the audio thread only (lists arrive with messages, process runs in the owner's process).
class SegmentRamp
{
public:
    static constexpr int maxSegments = 128;

    struct Segment
    {
        double target;
        double increment; // per sample
        double end;       // on the owner's running sample counter
    };

    // keepTime: a time given with a value becomes the ramp time, and the ramp time survives the end of a
    // ramp (when not kept, it falls to 0 when the last segment ends).
    explicit SegmentRamp (double rampTimeMs = 0.0, double initialValue = 0.0, bool keepTime = true) noexcept
        : rampMs (rampTimeMs), current (initialValue), keep (keepTime)
    {
    }

    // List inlet of STORE's and the top level's ramps: a single value with ramp time 0 jumps; otherwise
    // each value (with its own time, or the ramp time) becomes a segment starting at clock.now().
    void setSegments (std::span<const double> list, const PatcherClock& clock) noexcept;

    // List inlet of the output section's ramp generator: element 0 glides over the ramp time (one sample
    // when that is 0 or less); further elements are ignored.
    void scheduleRamp (std::span<const double> list, const PatcherClock& clock) noexcept;

    // Writes n samples starting at clock.sampleCounter. Returns true when the last pending segment ended
    // in this block: the owner may then schedule its end-of-ramp clock event at clock.nextBlockTime().
    bool process (double* out, int n, const PatcherClock& clock) noexcept;

    double value() const noexcept { return current; }
    // Whether a segment is pending; if not, process only writes the value.
    bool moving() const noexcept { return count > 0; }
    double rampTime() const noexcept { return rampMs; }
    void setRampTime (double ms) noexcept { rampMs = ms; }

private:
    // Cuts pending segments at now, appends a hold when the last one ended before now; returns the value
    // the new segments start from.
    double cutAt (double now, double sampleCounter) noexcept;
    void append (double target, double increment, double end) noexcept;
    Segment& at (int k) noexcept { return segments[static_cast<std::size_t> ((head + k) % maxSegments)]; }
    void popFront() noexcept;

    std::array<Segment, maxSegments> segments{};
    int head = 0;
    int count = 0;
    double rampMs;
    double current;
    bool keep;
};

} // namespace RNBO
