#include "patch/core/DiffusionNetwork.h"
#include "patch/core/RecirculatingNetwork.h"
#include "patch/core/CoreRig.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{

using namespace RNBO;

// One delay network alone at 48 kHz with constant controls and an impulse of the given height at n = 0.
template <typename Network> struct NetworkRig
{
    test::PinnedSeeds seeds;
    Network network;
    std::array<std::vector<double>, 4> out;

    NetworkRig()
    {
        network.clear();
        network.setup();
    }

    void run (std::size_t n, double height, double size)
    {
        std::vector<double> x (n, 0.0), zero (n, 0.0), sizes (n, size), decay (n, 0.5), cutoff (n, 1e9),
            level (n, 0.4);
        x[0] = height;
        for (auto& o : out)
            o.assign (n, -7.0);
        double* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
        if constexpr (requires (typename Network::Signals s) { s.side; })
            network.process ({x.data(), zero.data(), sizes.data(), decay.data(), cutoff.data(), zero.data()},
                             outs, static_cast<int> (n), 48000.0);
        else
            network.process ({x.data(), sizes.data(), cutoff.data(), zero.data(), level.data()}, outs,
                             static_cast<int> (n), 48000.0);
    }
};

// At 48 kHz, size 1, decay 0.5 and open damping, the output tap gives 0.0175 x the impulse 125 ms later;
// what re-enters the loop through delay_1 is that value limited to -1 to 1.
TEST (RecirculatingNetwork, TheFedBackOutputTapIsLimitedToUnitAmplitude)
{
    const struct
    {
        double o4;
        double fedBack;
    } cases[] = {{1.5, 1.0}, {-1.5, -1.0}, {0.5, 0.5}};
    for (const auto& c : cases)
    {
        NetworkRig<RecirculatingNetworkL> rig;
        rig.run (6001, c.o4 / 0.0175, 1.0);
        EXPECT_NEAR (rig.out[3][6000], c.o4, 1e-12);
        EXPECT_NEAR (rig.network.line (0).readInterpolated (1.0), c.fedBack, 1e-12) << "o4 " << c.o4;
    }
}

// recirculatingNetR differs from recirculatingNetL only in its times: its output tap comes 106.28 ms after the impulse.
TEST (RecirculatingNetwork, EachSideTakesItsOwnOutputTapTime)
{
    NetworkRig<RecirculatingNetworkL> left;
    NetworkRig<RecirculatingNetworkR> right;
    left.run (7000, 1.0, 1.0);
    right.run (7000, 1.0, 1.0);
    auto first = [] (const std::vector<double>& v)
    {
        for (std::size_t n = 0; n < v.size(); ++n)
            if (v[n] != 0.0)
                return static_cast<long> (n);
        return -1L;
    };
    EXPECT_EQ (first (left.out[3]), 6000);
    EXPECT_EQ (first (right.out[3]), 5101); // 5101.44 samples: the first read that reaches the impulse
}

// o4 is o3 delayed by q x (106.28 ms for diffusionNetL, 125 ms for diffusionNetR), q = size limited to 0.2, tenth.
TEST (DiffusionNetwork, OutputFourIsOutputThreeDelayedOnItsOwnLine)
{
    NetworkRig<DiffusionNetworkL> left;
    NetworkRig<DiffusionNetworkR> right;
    left.run (3000, 1.0, 1.0);
    right.run (3000, 1.0, 1.0);
    const double leftDelay = 0.02 * 106.28 * 48.0; // 102.0288 samples
    for (std::size_t n = 200; n < 3000; ++n)
    {
        const auto i = static_cast<std::size_t> (n - 103);
        const double f = leftDelay - 102.0;
        ASSERT_NEAR (left.out[3][n], (1.0 - f) * left.out[2][i + 1] + f * left.out[2][i], 1e-12) << n;
        ASSERT_NEAR (right.out[3][n], right.out[2][n - 120], 1e-12) << n;
    }
}

// The diffusion times stop following size at 0.5 (all-passes) and 0.2 (output copy and second all-pass).
TEST (DiffusionNetwork, TimesStopFollowingSizeAboveOneHalf)
{
    const struct
    {
        double a, b;
        bool same;
    } cases[] = {{0.5, 1.6, true}, {0.3, 0.5, false}, {0.1, 0.2, false}};
    for (const auto& c : cases)
    {
        NetworkRig<DiffusionNetworkL> first, second;
        first.run (4000, 1.0, c.a);
        second.run (4000, 1.0, c.b);
        EXPECT_EQ (first.out == second.out, c.same) << c.a << " vs " << c.b;
    }
}

} // namespace
