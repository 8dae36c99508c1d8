#pragma once

#include "patch/objects/ProcessSpec.h"

#include <array>

namespace RNBO
{

// Signal switch with N outlets: the outlet numbered by the choice (from 1) passes the input, the others
// are silent; with a positive ramp time the gains glide there. A choice naming no outlet silences all.
//
// Threads: the audio thread; prepare stores the rate on the preparing thread. Nothing allocates.
template <int N> class GatedSwitch
{
public:
    static_assert (N > 0);

    explicit GatedSwitch (double rampTimeMs = 0.0) noexcept : rampMs (rampTimeMs) {}

    void prepare (const ProcessSpec& spec) noexcept { sampleRate = spec.sampleRate; }

    void setChoice (double c) noexcept { choice = c; }
    double getChoice() const noexcept { return choice; }

    // The state that initialise gives: choice 0, no gain, and "no choice seen" so the first sample
    // computes the gains.
    void reset() noexcept
    {
        choice = 0.0;
        lastChoice = -1.0;
        gains.fill (0.0);
        steps.fill (0.0);
    }

    // outs[k] receives outlet k + 1; an outlet may be the input buffer only when N is 1.
    void process (const double* in, const std::array<double*, N>& outs, int n) noexcept
    {
        if (settled())
        {
            // No ramp runs and the choice stands: every gain holds for the block (a step of 0 leaves it
            // where it is).
            for (std::size_t k = 0; k < static_cast<std::size_t> (N); ++k)
            {
                const double g = gains[k];
                double* const out = outs[k];
                for (int i = 0; i < n; ++i)
                    out[i] = in[i] * g;
            }
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            if (choice != lastChoice)
                recompute();
            const double x = in[i];
            for (int k = 0; k < N; ++k)
            {
                outs[static_cast<std::size_t> (k)][i] = x * gains[static_cast<std::size_t> (k)];
                moveGain (static_cast<std::size_t> (k));
            }
        }
    }

    double gain (int outlet) const noexcept { return gains[static_cast<std::size_t> (outlet - 1)]; }

    // Whether the gains hold: no new choice to take up and none on its way.
    bool settled() const noexcept
    {
        if (choice != lastChoice)
            return false;
        for (const double s : steps)
            if (s != 0.0) // a NaN step counts as moving
                return false;
        return true;
    }

private:

    void recompute() noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            const auto j = static_cast<std::size_t> (k);
            const double target = choice == static_cast<double> (k + 1) ? 1.0 : 0.0;
            if (rampMs <= 0.0)
            {
                gains[j] = target;
                steps[j] = 0.0;
            }
            else
            {
                steps[j] = (target - gains[j]) / (rampMs * sampleRate * 0.001);
            }
        }
        lastChoice = choice;
    }

    void moveGain (std::size_t k) noexcept
    {
        double g = gains[k] + steps[k];
        if (g >= 1.0)
        {
            g = 1.0;
            steps[k] = 0.0;
        }
        else if (g <= 0.0)
        {
            g = 0.0;
            steps[k] = 0.0;
        }
        gains[k] = g;
    }

    std::array<double, N> gains{};
    std::array<double, N> steps{};
    double choice = 0.0;
    double lastChoice = -1.0;
    double rampMs;
    double sampleRate = 44100.0;
};

} // namespace RNBO
