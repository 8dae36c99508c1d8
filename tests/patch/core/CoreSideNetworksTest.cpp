/*
 * Checks two fixed routing networks by pushing constant signals through them and comparing every
 * output sample with an expected value. A ScaledSumNetwork is constructed, initialised, prepared,
 * given its gains and then processed. The copy networks go through copyOnce, which gives input k
 * the value k + 1 so that each output's value names the input it copies. Outputs are prefilled
 * with -7, so any sample a network fails to write shows up as a mismatch.
 */
#include "patch/core/CopyNetwork.h"
#include "patch/core/ScaledSumNetwork.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using namespace RNBO;

struct SumCase
{
    double gain;
    std::array<double, 4> in;
    std::array<double, 3> out;
};

TEST (ScaledSumNetwork, ScalesItsFourInputsIntoThreeCrossFeedSignals)
{
    // Each case gives a gain for every slot, four constant inputs and the three expected outputs;
    // a gain of 0 must silence all three outputs whatever the inputs.
    const SumCase cases[] = {
        {1.0, {1.0, 1.0, 1.0, 1.0}, {0.7, 1.4, 0.7}},
        {1.0, {1.0, 2.0, 3.0, 4.0}, {2.1, 2.1, 2.8}},
        {0.0, {1.0, 2.0, 3.0, 4.0}, {0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases)
    {
        ScaledSumNetwork network ("p_obj-287");
        network.initialize();
        network.prepareToProcess (48000, 4, false);
        // The gains are set after initialize, because initialize switches them off, as the next
        // test shows.
        network.gains.fill (c.gain);
        std::array<std::vector<double>, 4> in;
        for (std::size_t k = 0; k < 4; ++k)
            in[k].assign (4, c.in[k]);
        std::array<std::vector<double>, 3> out;
        for (auto& o : out)
            o.assign (4, -7.0);
        const double* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
        double* outs[3] = {out[0].data(), out[1].data(), out[2].data()};
        // The arguments are 4 input pointers, 3 output pointers and 4 frames.
        network.process (ins, 4, outs, 3, 4);
        for (std::size_t k = 0; k < 3; ++k)
            for (double v : out[k])
                EXPECT_NEAR (v, c.out[k], 1e-12) << "gain " << c.gain << " output " << k + 1;
    }
}

TEST (ScaledSumNetwork, InitialiseTurnsTheCrossFeedOff)
{
    ScaledSumNetwork network ("p_obj-288");
    // Gains of 1 set before initialize are overwritten by it, so every output must come out
    // exactly 0.
    network.gains.fill (1.0);
    network.initialize();
    network.prepareToProcess (48000, 1, false);
    const double one = 1.0;
    const double* ins[4] = {&one, &one, &one, &one};
    double out[3] = {-7.0, -7.0, -7.0};
    double* outs[3] = {&out[0], &out[1], &out[2]};
    network.process (ins, 4, outs, 3, 1);
    EXPECT_EQ (out[0], 0.0);
    EXPECT_EQ (out[1], 0.0);
    EXPECT_EQ (out[2], 0.0);
}

// One sample through a copying network whose input k carries the value k + 1; `given` inputs are passed.
template <typename Network, std::size_t Outputs> std::array<double, Outputs> copyOnce (Index given)
{
    Network network;
    network.initialize();
    network.prepareToProcess (48000, 1, false);
    const double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // All eight pointers are always filled, but only the first `given` are handed to process.
    const double* ins[8];
    for (int k = 0; k < 8; ++k)
        ins[k] = &values[k];
    std::array<double, Outputs> out;
    out.fill (-7.0);
    std::array<double*, Outputs> outs;
    for (std::size_t k = 0; k < Outputs; ++k)
        outs[k] = &out[k];
    network.process (ins, given, outs.data(), Outputs, 1);
    return out;
}

// Each output shows which input it copies; missing inputs give 0.
TEST (CopyNetwork, ShuffleSpreadsEightSumsOverFourteenCombInputs)
{
    using Shuffle = ShuffleNetwork;
    // Outputs 1 and 2 both copy input 1, and input 2 reaches only output 12.
    EXPECT_EQ ((copyOnce<Shuffle, 14> (8)),
               (std::array<double, 14>{1, 1, 3, 4, 6, 7, 8, 5, 5, 7, 8, 2, 3, 4}));
    // With only four inputs passed, every output fed from inputs 5 to 8 reads 0, while those fed
    // from inputs 1 to 4 keep their values.
    EXPECT_EQ ((copyOnce<Shuffle, 14> (4)),
               (std::array<double, 14>{1, 1, 3, 4, 0, 0, 0, 0, 0, 0, 0, 2, 3, 4}));
}

TEST (CopyNetwork, PassThroughCopiesEveryInputToItsOwnOutput)
{
    EXPECT_EQ ((copyOnce<PassThroughNetwork, 8> (8)), (std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

} // namespace
