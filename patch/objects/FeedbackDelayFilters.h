#pragma once

#include "patch/objects/DelayLine.h"
#include "patch/objects/ProcessSpec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace RNBO
{

// Two delay lines (past inputs and past outputs) and the set-up rule shared by comb~ and allpass~.
// Their lines serve 44100 samples at every sample rate, so a rate change never re-allocates them; a user
// whose delays have a known bound prepares them for that bound instead (less memory, fewer cache misses).
//
// Threads: prepare on the preparing thread (may allocate on the first call); reset and process on the
// audio thread.
class FeedbackDelayFilter
{
public:
    static constexpr double lineSize = 44100.0;

    explicit FeedbackDelayFilter (const std::string& objectName = {})
        : feedForward (objectName + "_feedForward"), feedBack (objectName + "_feedBack")
    {
    }

    // Stores the rate, sizes both lines (allocating on the first call only: their size never changes)
    // and clears them.
    void prepare (const ProcessSpec& spec) { prepareFor (spec, lineSize); }

    // As prepare, for delays that never exceed longestMs: the lines serve that many samples (rounded
    // up, at most lineSize), so every read is what it is with full-size lines. Grows the storage when the
    // rate needs more (may allocate).
    void prepare (const ProcessSpec& spec, double longestMs)
    {
        const double longest = std::ceil (longestMs * spec.sampleRate * 0.001);
        prepareFor (spec, longest < lineSize ? longest : lineSize); // a NaN bound gets full lines
    }

    // Zeros in both lines; their positions stay. Never allocates.
    void reset() noexcept
    {
        feedForward.reset();
        feedBack.reset();
    }

    // Jumps of the delay cross-fade (see DelayLine::fadeJumps), for a delay that follows a DelayTimeFollower.
    void fadeJumps (bool on) noexcept
    {
        feedForward.fadeJumps (on);
        feedBack.fadeJumps (on);
    }

    // See DelayLine::takeSmallJumps.
    void takeSmallJumps (bool on) noexcept
    {
        feedForward.takeSmallJumps (on);
        feedBack.takeSmallJumps (on);
    }

    // See DelayLine::readsSkipped.
    void readsSkipped() noexcept
    {
        feedForward.readsSkipped();
        feedBack.readsSkipped();
    }

    const DelayLine& forwardLine() const noexcept { return feedForward; }
    const DelayLine& backLine() const noexcept { return feedBack; }

protected:
    void prepareFor (const ProcessSpec& spec, double lineSamples)
    {
        sampleRate = spec.sampleRate;
        feedForward.prepare (lineSamples);
        feedBack.prepare (lineSamples);
        reset();
    }

    // Reads come first, then both writes, then both advances: the order every line user keeps.
    double store (double x, double y) noexcept
    {
        feedForward.write (x);
        feedBack.write (y);
        feedForward.advance();
        feedBack.advance();
        return y;
    }

    // Runs step(ff, fb, x) -> y over a block at one delay of d samples (within the filter's own limits),
    // sample for sample what per-sample process gives. Both lines share size and positions, so after
    // the first sample (which may meet lines with nothing written) the lines' limits apply once and the
    // delay is split into slots and a fraction once, and the rest of the block runs on the lines' cursors
    // (the store order of store: reads, writes, advances).
    template <typename Step> void runAtDelay (const double* x, double* y, int n, double d, Step step) noexcept
    {
        if (n <= 0)
            return;
        y[0] = store (x[0], step (feedForward.readInterpolated (d), feedBack.readInterpolated (d), x[0]));
        if (feedForward.size() == 0)
        {
            for (int i = 1; i < n; ++i)
                y[i] = store (x[i], step (0.0, 0.0, x[i]));
            return;
        }
        if (feedForward.fading())
        {
            // A cross-fade reads two delays a sample, one sample at a time.
            for (int i = 1; i < n; ++i)
                y[i] = store (x[i], step (feedForward.readInterpolated (d), feedBack.readInterpolated (d), x[i]));
            return;
        }
        const double limited = feedForward.limitWritten (d);
        DelayLine::Cursor forward (feedForward), back (feedBack);
        // Both lines share size and positions, so one tap serves both.
        const DelayTap tap = forward.tapFor (limited);
        // A run of m samples at a delay above m reads only what was written before it, so its reads and
        // filter steps go side by side (they no longer wait on one another), then its writes. Where a
        // run's slots would wrap around the lines' end or meet its writes, single samples go on.
        const auto longestRun = static_cast<std::uint64_t> (std::ceil (limited)) - 1;
        for (int i = 1; i < n;)
        {
            const auto left = static_cast<std::uint64_t> (n - i);
            const std::uint64_t run = forward.runFor (tap, std::min (longestRun, left));
            if (run == 0)
            {
                y[i] = stepAt (forward, back, tap, x[i], step);
                ++i;
                continue;
            }
            runSpan (forward.tapSlots (tap), back.tapSlots (tap), tap.fraction, x + i, y + i,
                     forward.headSlots(), back.headSlots(), static_cast<int> (run), step);
            forward.skip (run);
            back.skip (run);
            i += static_cast<int> (run);
        }
    }

    // One run of runAtDelay: reads interpolated between slots j and j + 1 of ff and fb, writes x and y into
    // the lines' slots `inputs` and `outputs`, which the reads do not reach. y may be x: sample j reads
    // and writes only index j of each, so no sample waits on another.
    template <typename Step>
    static void runSpan (const double* ff, const double* fb, double fraction, const double* x, double* y,
                         double* inputs, double* outputs, int m, Step step) noexcept
    {
#pragma GCC ivdep
        for (int j = 0; j < m; ++j)
        {
            const double xj = x[j];
            const double yj =
                step (ff[j] + fraction * (ff[j + 1] - ff[j]), fb[j] + fraction * (fb[j + 1] - fb[j]), xj);
            inputs[j] = xj;
            outputs[j] = yj;
            y[j] = yj;
        }
    }

    // Runs step(ff, fb, x) -> y over a block whose delay changes every sample: delayAt(i) samples (within
    // the filter's own limits) for sample i, sample for sample what per-sample process gives, on the
    // lines' cursors.
    template <typename DelayAt, typename Step>
    void runAtDelays (const double* x, double* y, int n, DelayAt delayAt, Step step) noexcept
    {
        DelayLine::Cursor forward (feedForward), back (feedBack);
        for (int i = 0; i < n; ++i)
        {
            // Both lines share size, positions and limits, so one split of the delay serves both.
            y[i] = stepAt (forward, back, forward.tapFor (forward.limit (delayAt (i))), x[i], step);
        }
    }

    // One sample on the lines' cursors at a split delay: both reads, the filter step, both writes, both
    // advances.
    template <typename Step>
    static double stepAt (DelayLine::Cursor& forward, DelayLine::Cursor& back, const DelayTap& tap, double x,
                          Step step) noexcept
    {
        const double y = step (forward.read (tap), back.read (tap), x);
        forward.write (x);
        back.write (y);
        forward.advance();
        back.advance();
        return y;
    }

    DelayLine feedForward;
    DelayLine feedBack;
    double sampleRate = 44100.0;
};

// comb~: y[n] = a x[n] + b x[n-D] + c y[n-D], D = delayMs in samples, at most one second.
class CombFilter : public FeedbackDelayFilter
{
public:
    using FeedbackDelayFilter::FeedbackDelayFilter;

    double process (double x, double delayMs, double a, double b, double c) noexcept
    {
        const double d = samplesFor (delayMs);
        return store (x,
                      output (feedForward.readInterpolated (d), feedBack.readInterpolated (d), x, a, b, c));
    }

    // process over a block whose delay stays delayMs (in place allowed: y may be x).
    void process (const double* x, double* y, int n, double delayMs, double a, double b, double c) noexcept
    {
        runAtDelay (x, y, n, samplesFor (delayMs),
                    [a, b, c] (double ff, double fb, double xi) { return output (ff, fb, xi, a, b, c); });
    }

private:
    double samplesFor (double delayMs) const noexcept
    {
        const double d = delayMs * sampleRate * 0.001;
        return d > sampleRate ? sampleRate : (d > 0.0 ? d : 0.0);
    }

    static double output (double ff, double fb, double x, double a, double b, double c) noexcept
    {
        return c * fb + (b * ff + a * x);
    }
};

// allpass~: y[n] = -g x[n] + x[n-D] + g y[n-D], a Schroeder allpass whose gain stays within 0 to 0.99.
class AllpassFilter : public FeedbackDelayFilter
{
public:
    using FeedbackDelayFilter::FeedbackDelayFilter;

    double process (double x, double delayMs, double gain) noexcept
    {
        const double d = samplesFor (delayMs);
        return store (
            x, output (feedForward.readInterpolated (d), feedBack.readInterpolated (d), x, limitGain (gain)));
    }

    // process over a block whose delay and gain stay (in place allowed: y may be x).
    void process (const double* x, double* y, int n, double delayMs, double gain) noexcept
    {
        const double g = limitGain (gain);
        runAtDelay (x, y, n, samplesFor (delayMs),
                    [g] (double ff, double fb, double xi) { return output (ff, fb, xi, g); });
    }

    // process over a block whose gain stays and whose delay is delayMsAt(i) ms for sample i (in place
    // allowed).
    template <typename DelayMsAt>
    void processVarying (const double* x, double* y, int n, DelayMsAt delayMsAt, double gain) noexcept
    {
        const double g = limitGain (gain);
        runAtDelays (
            x, y, n, [this, &delayMsAt] (int i) { return samplesFor (delayMsAt (i)); },
            [g] (double ff, double fb, double xi) { return output (ff, fb, xi, g); });
    }

private:
    double samplesFor (double delayMs) const noexcept
    {
        const double d = delayMs * sampleRate * 0.001;
        return d > lineSize ? lineSize : (d > 0.0 ? d : 0.0);
    }

    // Written so that a NaN gain acts as 0 instead of poisoning the feedback line.
    static double limitGain (double gain) noexcept { return gain > 0.99 ? 0.99 : (gain > 0.0 ? gain : 0.0); }

    static double output (double ff, double fb, double x, double g) noexcept { return ff - g * (x - fb); }
};

} // namespace RNBO
