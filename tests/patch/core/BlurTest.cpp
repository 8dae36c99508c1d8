/*
 * Tests the Blur diffuser on its own through the shared unit runner. It checks one channel's
 * impulse response, that both channels behave alike, what a new preparation clears, and that block
 * cuts and outputs written over inputs leave the samples alone. Diffuser prepares a Blur at a
 * chosen rate when it is constructed.
 */
#include "patch/core/Blur.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace RNBO
{
namespace
{
using test::impulse;
using test::runUnit;
using test::Signal;

struct Diffuser
{
    explicit Diffuser (double rate = 44100.0) { test::prepareUnit (blur, rate); }
    RNBO::Blur blur{"Blur~"};
};

// Sum of squares, used only to tell a tail from silence.
double energy (const Signal& s)
{
    double e = 0.0;
    for (const double v : s)
        e += v * v;
    return e;
}

TEST (Blur, ImpulseResponseOfFourAllpassStagesStaysInItsChannel)
{
    Diffuser b;
    const std::size_t length = 44100 * 4;
    const auto out = runUnit (b.blur, {impulse (length), Signal (length, 0.0)}, 2);
    EXPECT_NEAR (out[0][0], 0.2197266, 5e-8);
    // Channel two was silent at the input and must stay silent, which shows the channels do not
    // mix.
    EXPECT_EQ (out[1], Signal (length, 0.0));
    // Nothing arrives before the shortest stage delay, 3.58 ms = 157.9 samples.
    for (std::size_t n = 1; n < 157; ++n)
        EXPECT_EQ (out[0][n], 0.0) << n;
    EXPECT_NE (out[0][157], 0.0);
    EXPECT_GT (energy (out[0]), 0.1) << "a long diffuse tail follows";
}

TEST (Blur, ChannelTwoIsTheSameDiffuser)
{
    Diffuser b;
    const auto out = runUnit (b.blur, {impulse (3000), impulse (3000)}, 2);
    // Equal inputs on both channels must give sample-identical outputs.
    EXPECT_EQ (out[0], out[1]);
}

TEST (Blur, ANewRateClearsTheTailsAndANewSmallerHostBlockDoesNot)
{
    for (const auto& [rate, kept] : {std::pair{44100.0, true}, std::pair{48000.0, false}})
    {
        Diffuser b;
        runUnit (b.blur, {impulse (100), Signal (100, 0.0)}, 2);
        // Re-prepared with block 64, then run in blocks of 16. At the same 44100 Hz the tail from
        // the first impulse is still heard; at 48000 Hz it is gone.
        b.blur.prepareToProcess (rate, 64, false);
        const auto out = runUnit (b.blur, {Signal (4000, 0.0), Signal (4000, 0.0)}, 2, 16);
        EXPECT_EQ (energy (out[0]) > 0.0, kept) << rate;
    }
}

} // namespace
} // namespace RNBO

namespace
{
struct NamedBlur : RNBO::Blur
{
    // A default constructor supplies the name, so the type can be given to the template helper on
    // its own.
    NamedBlur() : RNBO::Blur ("Blur~") {}
};

// Noise on both channels (and a third signal for the second output to be written over).
TEST (Blur, BlockCutsAndOutputsOverInputsLeaveTheSamplesAlone)
{
    std::vector<RNBO::test::Signal> in (3);
    std::mt19937 random (9);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (auto& channel : in)
        for (int i = 0; i < 3000; ++i)
            channel.push_back (noise (random));
    RNBO::test::expectBlockCutsAndOutputsOverInputsAgree<NamedBlur> (48000.0, in, 2);
}
} // namespace
