/*
 * Repeats the DampingFilter checks on Damping, which is prepared through test::prepareUnit at 48
 * kHz. It covers the cutoff-driven coefficient, its clamping and the clearing of state when a
 * prepare comes at a new rate.
 */
#include "patch/core/Damping.h"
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

// For example, 1000 Hz at 48 kHz gives 1 - exp(-0.1309) = 0.12269, the value the tests below
// expect.
double coefficient (double hz, double rate)
{
    return 1.0 - std::exp (-2.0 * std::numbers::pi * hz / rate);
}

TEST (Damping, CoefficientFollowsTheCutoffSignal)
{
    Damping<1.0> damp1 ("Damp~[1]");
    test::prepareUnit (damp1, 48000.0);
    const auto out = runUnit (damp1, {impulse (4), impulse (4, 0, 2.0), Signal (4, 1000.0)}, 2);
    EXPECT_NEAR (out[0][0], 0.12269, 5e-6);
    EXPECT_NEAR (out[0][1], 0.12269 * (1.0 - 0.12269), 5e-6);
    EXPECT_NEAR (out[1][0], 2.0 * 0.12269, 1e-5) << "each channel filters its own input";

    Damping<1.8> damp ("Damp~");
    test::prepareUnit (damp, 48000.0);
    const auto slower = runUnit (damp, {impulse (4), Signal (4, 0.0), Signal (4, 1000.0)}, 2);
    EXPECT_NEAR (slower[0][0], coefficient (1000.0 / 1.8, 48000.0), 1e-15) << "Damp~ filters at 555.56 Hz";
}

TEST (Damping, CoefficientIsLimitedAndAStepTakesEffectOnItsSample)
{
    Damping<1.0> f ("Damp~[1]");
    test::prepareUnit (f, 48000.0);
    Signal cutoff (4, 0.0);
    // The 1e9 cutoff must clamp the coefficient to 0.99999, just as the 0 Hz cutoff on samples 0
    // and 1 leaves a floor of 1e-5.
    cutoff[2] = 1e9;
    cutoff[3] = 1000.0;
    const auto out = runUnit (f, {Signal (4, 1.0), Signal (4, 0.0), cutoff}, 2);
    EXPECT_NEAR (out[0][0], 1e-5, 1e-18) << "0 Hz leaves a trace through";
    EXPECT_NEAR (out[0][2], 0.99999 + 0.00001 * out[0][1], 1e-15) << "very high cutoffs stop at 0.99999";
    const double a = coefficient (1000.0, 48000.0);
    EXPECT_NEAR (out[0][3], a + (1.0 - a) * out[0][2], 1e-15);
}

TEST (Damping, APrepareAtANewRateStartsFromSilence)
{
    // Rate 48000 matches the first prepare and keeps the decaying tail; 96000 must reset it to
    // silence.
    for (const auto& [rate, kept] : {std::pair{48000.0, true}, std::pair{96000.0, false}})
    {
        Damping<1.0> f ("Damp~[1]");
        test::prepareUnit (f, 48000.0);
        // Sixty-four samples of 1 at a 100 Hz cutoff charge both channels' state before the second
        // prepare.
        runUnit (f, {Signal (64, 1.0), Signal (64, 1.0), Signal (64, 100.0)}, 2);
        f.prepareToProcess (rate, 64, false);
        const auto out = runUnit (f, {Signal (1, 0.0), Signal (1, 0.0), Signal (1, 100.0)}, 2);
        EXPECT_EQ (out[0][0] != 0.0, kept) << rate;
    }
}

} // namespace
} // namespace RNBO
