#pragma once

#include <cmath>

namespace RNBO
{

// Follows a control signal that sets delay times, through a one-pole lag of a few milliseconds, while it
// moves. A straight-line ramp of a delay time turns the read's speed on and off in one sample: the
// output's slope jumps at both corners of the ramp, heard as a click on any steady tone. Through the lag
// the speed rises and falls smoothly and the output only bends in pitch while the delay moves.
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

    // The lag's time constant at this rate; starts afresh.
    void prepare (double sampleRate, double milliseconds = defaultMilliseconds) noexcept
    {
        const double samples = sampleRate * milliseconds * 0.001;
        coefficient = samples > 1.0 ? 1.0 - std::exp (-1.0 / samples) : 1.0;
        engaged = false;
        settled = true;
    }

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
                current = x[n - 1];
                return x;
            }
        }
        for (int i = 0; i < n; ++i)
        {
            const double target = x[i];
            current += coefficient * (target - current);
            // Written so that a NaN on either side lands too: the lag never keeps one.
            if (!(std::fabs (target - current) > landing))
                current = target;
            scratch[i] = current;
        }
        settled = current == x[n - 1];
        return scratch;
    }

private:
    double coefficient = 1.0;
    double current = 0.0;
    bool engaged = false;
    bool settled = true;
};

} // namespace RNBO
