#pragma once

#include <cmath>

namespace RNBO
{

// A setting that moves in a straight line to each new value over a fixed time, so that a host's jumps and
// block-by-block staircases reach gains and filters without a click. Until audio has run since the last
// reset, a new value takes effect at once: the settings of a start or a preparation are in force from
// their first sample. A held value is exactly the value set (a glide ends on its target), so a held
// setting sounds as it would with no glide at all.
//
// Threads: the audio thread (and the preparing thread for prepare). Nothing allocates.
class Glide
{
public:
    static constexpr double defaultMilliseconds = 10.0;
    // Where a glide moves filter designs, they follow it in steps of this many samples (measured: a
    // high cut jumping 2 to 20 kHz clicks at 16, not at 4).
    static constexpr int controlStep = 4;

    // The glide time at this rate; starts afresh (the next value takes effect at once).
    void prepare (double sampleRate, double milliseconds = defaultMilliseconds) noexcept
    {
        const double samples = std::round (sampleRate * milliseconds * 0.001);
        length = samples >= 1.0 ? static_cast<int> (samples) : 1;
        reset();
    }

    // Ends any glide at its target; the next value takes effect at once.
    void reset() noexcept
    {
        current = goal;
        remaining = 0;
        running = false;
    }

    void set (double v) noexcept
    {
        if (!running || !std::isfinite (current) || !std::isfinite (v))
        {
            current = goal = v;
            remaining = 0;
            return;
        }
        if (v == goal)
            return;
        goal = v;
        step = (goal - current) / length;
        remaining = length;
    }

    // Audio has run: from now on new values glide.
    void start() noexcept { running = true; }

    bool moving() const noexcept { return remaining > 0; }
    double value() const noexcept { return current; }
    double target() const noexcept { return goal; }

    // Moves on by n samples and returns the value reached.
    double advance (int n) noexcept
    {
        if (remaining <= 0)
            return current;
        if (n >= remaining)
        {
            remaining = 0;
            current = goal;
        }
        else
        {
            remaining -= n;
            current = goal - step * remaining;
        }
        return current;
    }

    double next() noexcept { return advance (1); }

    // The next n values, one a sample.
    void fill (double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = next();
    }

private:
    double current = 0.0, goal = 0.0, step = 0.0;
    int length = 1, remaining = 0;
    bool running = false;
};

} // namespace RNBO
