/*
 * Runs DampingFilter through runUnit with two audio channels and a per-sample cutoff signal as the
 * third input. It checks that the one-pole coefficient follows 1 - exp(-2π·hz/rate), that the
 * coefficient is clamped, and that a prepare at a new rate clears the held state. The template
 * argument divides the cutoff, so 1.8 turns 1000 Hz into 555.56 Hz.
 */
#include "patch/core/DampingFilter.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace RNBO
{
namespace
{
using test::impulse;
using test::runUnit;
using test::Signal;

// At 1000 Hz and 48 kHz the exponent is -0.1309, so the coefficient is 1 - 0.8773 = 0.12269.
double coefficient (double hz, double rate)
{
    return 1.0 - std::exp (-2.0 * std::numbers::pi * hz / rate);
}

TEST (DampingFilter, CoefficientFollowsTheCutoffSignal)
{
    DampingFilter<1.0> damp1 ("Damp~[1]");
    damp1.initialize();
    damp1.prepareToProcess (48000.0, 64, false);
    // The impulse's first output is the coefficient, and the next sample decays by (1 -
    // coefficient).
    const auto out = runUnit (damp1, {impulse (4), impulse (4, 0, 2.0), Signal (4, 1000.0)}, 2);
    EXPECT_NEAR (out[0][0], 0.12269, 5e-6);
    EXPECT_NEAR (out[0][1], 0.12269 * (1.0 - 0.12269), 5e-6);
    EXPECT_NEAR (out[1][0], 2.0 * 0.12269, 1e-5) << "each channel filters its own input";

    DampingFilter<1.8> damp ("Damp~");
    damp.initialize();
    damp.prepareToProcess (48000.0, 64, false);
    const auto slower = runUnit (damp, {impulse (4), Signal (4, 0.0), Signal (4, 1000.0)}, 2);
    EXPECT_NEAR (slower[0][0], coefficient (1000.0 / 1.8, 48000.0), 1e-15) << "Damp~ filters at 555.56 Hz";
}

TEST (DampingFilter, CoefficientIsLimitedAndAStepTakesEffectOnItsSample)
{
    DampingFilter<1.0> f ("Damp~[1]");
    f.initialize();
    f.prepareToProcess (48000.0, 64, false);
    Signal cutoff (4, 0.0);
    cutoff[2] = 1e9;
    cutoff[3] = 1000.0;
    // The cutoff steps to 0, then 1e9, then 1000 Hz, so each sample shows the lower clamp, the
    // upper clamp and a normal value acting on that same sample.
    const auto out = runUnit (f, {Signal (4, 1.0), Signal (4, 0.0), cutoff}, 2);
    EXPECT_NEAR (out[0][0], 1e-5, 1e-18) << "0 Hz leaves a trace through";
    EXPECT_NEAR (out[0][2], 0.99999 + 0.00001 * out[0][1], 1e-15) << "very high cutoffs stop at 0.99999";
    const double a = coefficient (1000.0, 48000.0);
    EXPECT_NEAR (out[0][3], a + (1.0 - a) * out[0][2], 1e-15);
}

TEST (DampingFilter, APrepareAtANewRateStartsFromSilence)
{
    // Re-preparing at the same rate keeps the charged state, so the first output stays nonzero; a
    // new rate must give exactly 0.
    for (const auto& [rate, kept] : {std::pair{48000.0, true}, std::pair{96000.0, false}})
    {
        DampingFilter<1.0> f ("Damp~[1]");
        f.initialize();
        f.prepareToProcess (48000.0, 64, false);
        runUnit (f, {Signal (64, 1.0), Signal (64, 1.0), Signal (64, 100.0)}, 2);
        f.prepareToProcess (rate, 64, false);
        const auto out = runUnit (f, {Signal (1, 0.0), Signal (1, 0.0), Signal (1, 100.0)}, 2);
        EXPECT_EQ (out[0][0] != 0.0, kept) << rate;
    }
}

} // namespace
} // namespace RNBO
