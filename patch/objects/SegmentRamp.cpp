/*
 * Plays a ring-buffer queue of straight-line segments, each with a target, a per-sample increment
 * and an end on the clock's running sample counter. setSegments and scheduleRamp cut the queue at
 * the event's position and then append to it; process walks the queue one sample at a time.
 */
#include "patch/objects/SegmentRamp.h"

#include <cmath>

namespace RNBO
{
namespace
{
// Segment length in samples; 0 or less becomes one sample, and so does a length that is not finite (a NaN
// would never end, an infinite one turns into NaN values when a later list cuts it).
double segmentLength (double ms, double sampleRate) noexcept
{
    const double samples = ms * sampleRate * 0.001;
    return samples > 0.0 && std::isfinite (samples) ? samples : 1.0;
}
} // namespace

void SegmentRamp::popFront() noexcept
{
    head = (head + 1) % maxSegments;
    --count;
}

void SegmentRamp::append (double target, double increment, double end) noexcept
{
    // When the queue is full, the oldest segment is dropped and its target is taken as already
    // reached.
    if (count == maxSegments)
    {
        current = at (0).target;
        popFront();
    }
    at (count) = {target, increment, end};
    ++count;
}

double SegmentRamp::cutAt (double now, double sampleCounter) noexcept
{
    double last = current;
    double end = sampleCounter;
    for (int k = 0; k < count; ++k)
    {
        Segment& s = at (k);
        end = s.end;
        // The first segment still running at now is shortened to end there, on the value it would
        // reach then, and every segment after it is dropped.
        if (end > now)
        {
            s.target -= (end - now) * s.increment;
            s.end = now;
            last = s.target;
            count = k + 1;
            end = now;
            break;
        }
        last = s.target;
    }
    // No segment reaches now, as with an event later in the block: a flat segment holds the last
    // value until then, so the new segments start at now.
    if (end < now)
        append (last, 0.0, now);
    return last;
}

void SegmentRamp::setSegments (std::span<const double> list, const PatcherClock& clock) noexcept
{
    if (list.empty())
        return;
    // A lone value with no ramp time jumps at once and empties the queue.
    if (list.size() == 1 && rampMs == 0.0)
    {
        count = 0;
        head = 0;
        current = list[0];
        return;
    }
    const double now = clock.now();
    double last = cutAt (now, clock.sampleCounter);
    double t = now;
    for (std::size_t i = 0; i < list.size(); i += 2)
    {
        const double target = list[i];
        double samples;
        if (i + 1 < list.size())
        {
            samples = segmentLength (list[i + 1], clock.sampleRate);
            if (keep)
                rampMs = list[i + 1];
        }
        else
        {
            samples = segmentLength (rampMs, clock.sampleRate);
        }
        t += samples;
        // Example: at 48 kHz, the pair 1, 10 starting from 0 gives 480 samples and an increment of
        // 1/480.
        append (target, (target - last) / samples, t);
        last = target;
    }
}

void SegmentRamp::scheduleRamp (std::span<const double> list, const PatcherClock& clock) noexcept
{
    if (list.empty())
        return;
    const double now = clock.now();
    const double last = cutAt (now, clock.sampleCounter);
    const double target = list[0];
    const double samples = segmentLength (rampMs, clock.sampleRate);
    append (target, (target - last) / samples, now + samples);
}

bool SegmentRamp::process (double* out, int n, const PatcherClock& clock) noexcept
{
    bool ended = false;
    double v = current;
    int i = 0;
    while (count > 0 && i < n)
    {
        const Segment s = at (0);
        // Samples left in the front segment from output position i; a fractional end rounds up, so
        // 2.5 gives 3 samples.
        double remaining = s.end - clock.sampleCounter - i;
        while (remaining > 0.0 && i < n)
        {
            out[i++] = v;
            v += s.increment;
            remaining -= 1.0;
        }
        if (!(remaining > 0.0))
        {
            // The segment ends exactly on its target, so stepping errors do not carry into the
            // next segment.
            v = s.target;
            popFront();
            if (count == 0)
            {
                ended = true;
                // Without keep, the ramp time falls back to 0 once the queue empties.
                if (!keep)
                    rampMs = 0.0;
            }
        }
    }
    for (; i < n; ++i)
        out[i] = v;
    current = v;
    return ended;
}

} // namespace RNBO
