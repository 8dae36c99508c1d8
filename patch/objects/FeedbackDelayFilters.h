#pragma once

#include "patch/objects/DelayLine.h"
#include "patch/objects/ProcessSpec.h"

#include <string>

namespace RNBO
{

// Two delay lines (past inputs and past outputs) and the set-up rule shared by comb~ and allpass~.
// Their lines serve 44100 samples at every sample rate, so a rate change never re-allocates them.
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
    void prepare (const ProcessSpec& spec)
    {
        sampleRate = spec.sampleRate;
        feedForward.prepare (lineSize);
        feedBack.prepare (lineSize);
        reset();
    }

    // Zeros in both lines; their positions stay. Never allocates.
    void reset() noexcept
    {
        feedForward.reset();
        feedBack.reset();
    }

    const DelayLine& forwardLine() const noexcept { return feedForward; }
    const DelayLine& backLine() const noexcept { return feedBack; }

protected:
    // Reads come first, then both writes, then both advances: the order every line user keeps.
    double store (double x, double y) noexcept
    {
        feedForward.write (x);
        feedBack.write (y);
        feedForward.advance();
        feedBack.advance();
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
        double d = delayMs * sampleRate * 0.001;
        d = d > sampleRate ? sampleRate : (d > 0.0 ? d : 0.0);
        const double ff = feedForward.readInterpolated (d);
        const double fb = feedBack.readInterpolated (d);
        const double y = c * fb + (b * ff + a * x);
        return store (x, y);
    }
};

// allpass~: y[n] = -g x[n] + x[n-D] + g y[n-D], a Schroeder allpass whose gain stays within 0 to 0.99.
class AllpassFilter : public FeedbackDelayFilter
{
public:
    using FeedbackDelayFilter::FeedbackDelayFilter;

    double process (double x, double delayMs, double gain) noexcept
    {
        double d = delayMs * sampleRate * 0.001;
        d = d > lineSize ? lineSize : (d > 0.0 ? d : 0.0);
        const double ff = feedForward.readInterpolated (d);
        const double fb = feedBack.readInterpolated (d);
        // Written so that a NaN gain acts as 0 instead of poisoning the feedback line.
        const double g = gain > 0.99 ? 0.99 : (gain > 0.0 ? gain : 0.0);
        const double y = ff - g * (x - fb);
        return store (x, y);
    }
};

} // namespace RNBO
