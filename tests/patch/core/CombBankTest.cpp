#include "patch/core/CombBank.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using namespace RNBO;

// Runs a bank for n samples with a unit impulse on one channel input (1-based) and a constant delay
// scale (inputs 8 and 9: scale and 1); with `scaleInputs` false only the seven channel inputs are given.
template <typename Bank>
std::array<std::vector<double>, 4> impulseResponse (double rate, int impulseInput, double scale, Index n,
                                                    bool scaleInputs = true)
{
    Bank bank;
    bank.initialize();
    bank.setUp();
    bank.prepareToProcess (rate, 256, false);
    std::array<std::vector<double>, 9> in;
    for (auto& channel : in)
        channel.assign (n, 0.0);
    in[static_cast<std::size_t> (impulseInput - 1)][0] = 1.0;
    in[7].assign (n, scale);
    in[8].assign (n, 1.0);
    std::array<std::vector<double>, 4> out;
    for (auto& channel : out)
        channel.assign (n, -7.0);
    for (Index from = 0; from < n; from += 256)
    {
        const Index count = std::min<Index> (256, n - from);
        std::array<const double*, 9> ins{};
        std::array<double*, 4> outs{};
        for (std::size_t c = 0; c < ins.size(); ++c)
            ins[c] = in[c].data() + from;
        for (std::size_t c = 0; c < outs.size(); ++c)
            outs[c] = out[c].data() + from;
        bank.process (ins.data(), scaleInputs ? 9 : 7, outs.data(), 4, count);
    }
    return out;
}

// The first sample after n = 0 at which an output is not 0, or -1.
long firstEcho (const std::vector<double>& v)
{
    for (std::size_t n = 1; n < v.size(); ++n)
        if (v[n] != 0.0)
            return static_cast<long> (n);
    return -1;
}

TEST (CombBank, ImpulseOnInputOneAt44100GivesTheDirectSampleAndThe110MsEcho)
{
    const auto out = impulseResponse<CombBankL> (44100, 1, 1.0, 5000);
    EXPECT_DOUBLE_EQ (out[0][0], 0.1775);
    EXPECT_EQ (firstEcho (out[0]), 4851);
    EXPECT_NEAR (out[0][4851], 0.4402, 1e-12);
    for (std::size_t k : {1u, 2u, 3u})
        for (double v : out[k])
            ASSERT_EQ (v, 0.0) << "output " << k + 1;
}

struct Route
{
    int input;
    int output;
    double sign;
    long echoL; // samples at 48 kHz
    long echoR;
};

// Every comb's route to its output and its delay factor, for both banks at 48 kHz and scale 1.
TEST (CombBank, EachCombReachesItsOutputWithItsOwnDelay)
{
    const Route routes[] = {
        {1, 1, 1.0, 5280, 5280},  {2, 2, 1.0, 7680, 6480},  {3, 4, -1.0, 2400, 2640}, {4, 3, 1.0, 1200, 144},
        {5, 4, -1.0, 3312, 1680}, {6, 4, -1.0, 3840, 1296}, {7, 4, -1.0, 3600, 2496},
    };
    for (const auto& r : routes)
    {
        const auto left = impulseResponse<CombBankL> (48000, r.input, 1.0, 8000);
        const auto right = impulseResponse<CombBankR> (48000, r.input, 1.0, 8000);
        for (const auto* bank : {&left, &right})
        {
            const long echo = bank == &left ? r.echoL : r.echoR;
            const auto& o = (*bank)[static_cast<std::size_t> (r.output - 1)];
            EXPECT_DOUBLE_EQ (o[0], r.sign * 0.1775) << "input " << r.input;
            EXPECT_EQ (firstEcho (o), echo) << "input " << r.input;
            EXPECT_NEAR (o[static_cast<std::size_t> (echo)], r.sign * 0.4402, 1e-12) << "input " << r.input;
            for (int k = 1; k <= 4; ++k)
            {
                if (k != r.output)
                {
                    EXPECT_EQ (firstEcho ((*bank)[static_cast<std::size_t> (k - 1)]), -1)
                        << "input " << r.input << " leaks to output " << k;
                }
            }
        }
    }
}

// Without the delay-scale inputs every delay collapses to one sample.
TEST (CombBank, MissingDelayScaleInputsGiveOneSampleCombs)
{
    const auto out = impulseResponse<CombBankL> (48000, 1, 1.0, 6, false);
    const double expected[] = {0.5, 1.24, 0.62, 0.31, 0.155, 0.0775};
    for (std::size_t n = 0; n < 6; ++n)
        EXPECT_NEAR (out[0][n], 0.355 * expected[n], 1e-12) << n;
}

// A delay beyond one second is limited to the rate's second, then to the 44100-sample line.
TEST (CombBank, OverlongDelaysAreLimitedToTheLineCapacity)
{
    const auto out = impulseResponse<CombBankL> (48000, 2, 10.0, 44200); // 1600 ms asked
    EXPECT_EQ (firstEcho (out[1]), 44100);
}

} // namespace

namespace
{
// Noise on all seven combs with a moving delay scale.
TEST (CombBank, BlockCutsAndOutputsOverInputsLeaveTheSamplesAlone)
{
    constexpr std::size_t length = 3000;
    std::vector<RNBO::test::Signal> in (9);
    std::mt19937 random (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (std::size_t c = 0; c < 7; ++c)
        for (std::size_t i = 0; i < length; ++i)
            in[c].push_back (noise (random));
    for (std::size_t i = 0; i < length; ++i)
    {
        in[7].push_back (1.0 + 0.5 * std::sin (0.003 * static_cast<double> (i)));
        in[8].push_back (0.8);
    }
    RNBO::test::expectBlockCutsAndOutputsOverInputsAgree<CombBankL> (48000.0, in, 4);
}
} // namespace
