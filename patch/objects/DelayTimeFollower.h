#pragma once

#include "patch/objects/DelayLine.h"

#include <cmath>
#include <limits>

namespace RNBO
{

// Follows a control signal that sets delay times, through a one-pole lag of a few milliseconds, while it
// moves. A straight-line ramp of a delay time turns the read's speed on and off in one sample: the
// output's slope jumps at both corners of the ramp, heard as a click on any steady tone. Through the lag
// the speed rises and falls smoothly and the output only bends in pitch while the delay moves.
//
// A bend is only harmless while it is small: a read whose delay moves by more than fastestRead samples a
// sample bends by more than a few semitones, and in a loop each pass bends what comes round again, so a
// large, quick move would sweep a whistle up to the top of the band (or crackle, moving up). A move that
// would take the longest delay faster than that goes in steps instead: the output holds, then jumps to
// where the signal has got to, at most every DelayLine::jumpFadeSamples, until it lands; the lines the
// delays are read from cross-fade each jump (DelayLine::fadeJumps), so nothing bends at all. A rest too
// small for a line to take as a jump (under DelayLine::jumpSamples on the longest delay) is no step: the
// lag takes it, at a crawl. A move within the speed is the lag alone.
//
// A held signal passes through untouched (the lag ends exactly on it), so held sound is what it is
// without the follower. So do the signal's moves after a preparation until sound has come and the signal
// has held over a whole call of follow: the settings of a start, of a restore or of the host's first
// values, which arrive before or with the first sound, take their place as they always have.
//
// Threads: prepare on the preparing thread; follow on the audio thread. Nothing allocates.
class DelayTimeFollower
{
public:
    static constexpr double defaultMilliseconds = 5.0;
    // Within this of its input, the lag lands on it (a delay of seconds then sits nanoseconds off).
    static constexpr double landing = 1e-9;
    // The fastest a delay may move gradually, in samples of delay a sample: a bend of under three semitones.
    static constexpr double fastestRead = 0.15;
    // A line whose delay is the product of two followed signals (a comb's) moves by at most twice that
    // while both glide: a line must not take that for a jump.
    static_assert (2.0 * fastestRead < DelayLine::jumpSamples);

    // The lag's time constant at this rate, for delays of at most longestMs milliseconds per unit of the
    // signal (0 or less: any move is gradual); starts afresh.
    void prepare (double sampleRate, double longestMs, double milliseconds = defaultMilliseconds) noexcept
    {
        const double samples = sampleRate * milliseconds * 0.001;
        coefficient = samples > 1.0 ? 1.0 - std::exp (-1.0 / samples) : 1.0;
        const double longest = longestMs * sampleRate * 0.001;
        fastest = longest > 0.0 ? fastestRead / longest : std::numeric_limits<double>::infinity();
        smallestStep = longest > 0.0 ? DelayLine::jumpSamples / longest : 0.0;
        engaged = false;
        settled = true;
        stepping = false;
    }

    // Engaged: every move of what follow gives is a glide of at most fastest a sample or a step.
    bool isEngaged() const noexcept { return engaged; }

    // The signal to use for n samples of x: x itself while it holds (or before the follower is engaged),
    // otherwise the lagged signal, written into scratch. heard: sound has reached the delays since the
    // preparation (it engages the follower once the signal holds).
    const double* follow (const double* x, double* scratch, int n, bool heard) noexcept
    {
        if (n <= 0)
            return x;
        if (!engaged || settled)
        {
            bool holds = true;
            for (int i = 0; i < n && holds; ++i)
                holds = x[i] == x[0];
            if (!engaged || (holds && x[0] == current))
            {
                engaged = engaged || (holds && heard);
                current = previous = x[n - 1];
                return x;
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const double target = x[i];
            const double step = coefficient * (target - current);
            // The signal's own speed decides at once, before the lag has picked it up (a lag stopped in
            // full motion would kink the sound).
            const bool fast = std::fabs (target - previous) > fastest || std::fabs (step) > fastest;
            previous = target;
            if ((stepping || fast) && stepTowards (target))
            {
                scratch[i] = current;
                continue;
            }
            current += step;
            // Written so that a NaN on either side lands too: the lag never keeps one.
            if (!(std::fabs (target - current) > landing))
                current = target;
            scratch[i] = current;
        }
        settled = !stepping && current == x[n - 1];
        return scratch;
    }

private:
    // One sample of a move in steps: hold while the lines fade, then jump to the signal, until it lands
    // (false: landed, the lag takes over from here, with at most smallestStep to go).
    bool stepTowards (double target) noexcept
    {
        if (!stepping)
        {
            stepping = true;
            holding = DelayLine::jumpFadeSamples;
        }
        else if (holding > 0)
            --holding;
        else if (std::fabs (target - current) > smallestStep)
        {
            current = target;
            holding = DelayLine::jumpFadeSamples;
        }
        else
            stepping = false;
        return stepping;
    }

    double coefficient = 1.0;
    double fastest = std::numeric_limits<double>::infinity(); // signal units a sample, moving gradually
    double smallestStep = 0.0; // signal units: a step that moves the longest delay by jumpSamples
    bool stepping = false;
    int holding = 0; // samples until the next step
    double current = 0.0;
    double previous = 0.0; // the signal's last sample
    bool engaged = false;
    bool settled = true;
};

} // namespace RNBO
