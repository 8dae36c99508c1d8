/*
 * Tests OUT as one patcher, using a fixture that prepares it at 44100 Hz with EXT passing its
 * input and fills both inputs with noise, which StereoRun then pushes through in 64-sample blocks.
 * The tests check which patcher names the saved preset holds below OUT. They check that the output
 * stays at zero unless tilt coefficients, the Style gain pair and the volume gain have all
 * arrived, and that the trim, Style and volume gains only scale the filtered pair. They also check
 * how coefficient lists shorter or longer than five values are applied.
 */
#include "patch/output/OutputSection.h"
#include "StereoRun.h"
#include "platform/rnbo/RNBO_PatcherState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace RNBO
{
namespace
{
// OUT on its own, prepared at 44100 Hz, with EXT set to pass its input (children muted, gains 1).
struct Out : test::StereoRun
{
    OutputSection out{"OUT"};

    Out()
    {
        out.initialize();
        out.setUp();
        out.prepareToProcess (44100.0, 64, false);
        out.EXT.receiveList (list{1.0, 1.0, 1000.0, 0.0, 9.0, 0.0, 1000.0, 1.0});
        // 640 samples at amplitude 0.1 make exactly ten 64-sample blocks.
        noise (640, 11, 0.1);
    }
    void run() { through (out); }
};

// OUT's preset holds the (empty) states of EXT and p_obj-74 and of their children, by patch name.
TEST (OutputSection, APresetHoldsEveryPatcherBelowOutByName)
{
    Out o;
    PatcherState state;
    o.out.savePresetState (state);
    const auto& below = std::as_const (state).getSubState ("__sps");
    EXPECT_EQ (below.names(), (std::vector<std::string>{"EXT", "p_obj-74"}));
    EXPECT_EQ (below.getSubState ("EXT").getSubState ("__sps").names(),
               (std::vector<std::string>{"Blur~", "del"}));
    EXPECT_EQ (below.getSubState ("p_obj-74").getSubState ("__sps").names(),
               (std::vector<std::string>{"p_obj-29", "p_obj-6"}));
}

TEST (OutputSection, IsSilentUntilItsCoefficientsAndGainsArrive)
{
    struct Case
    {
        bool coefficients, style, volume;
    };
    // Each case leaves out exactly one of the three inputs, so zero output in every case shows
    // that any one of them missing keeps OUT silent.
    for (const Case c : {Case{false, true, true}, Case{true, false, true}, Case{true, true, false}})
    {
        Out o;
        if (c.coefficients)
            o.out.tiltDesigner.sendCoefficients (list{1.0, 0.0, 0.0, 0.0, 0.0});
        if (c.style)
            o.out.setStyleGainPair (1.0);
        if (c.volume)
            o.out.setVolumeGain (1.0);
        o.run();
        // Comparing against all zeros also catches a block left at StereoRun's starting value of
        // 1.
        EXPECT_EQ (o.out0, std::vector<double> (o.in0.size(), 0.0));
        EXPECT_EQ (o.out1, std::vector<double> (o.in0.size(), 0.0));
    }
}

// Two sections alike but for their gains: the trim, Style and volume gains scale what the filters give.
TEST (OutputSection, TheTrimStyleAndVolumeGainsMultiplyTheFilteredPair)
{
    // Both sections get identical coefficients, bands and tone list, so the only difference
    // between them is their gains.
    Out gained, plain;
    for (Out* o : {&gained, &plain})
    {
        o->out.tiltDesigner.sendCoefficients (list{1.0, 0.0, 0.0, 0.0, 0.0});
        for (const double key : {3.0, 2.0, 1.0}) // every band bypassed
            for (auto& band : o->out.EQ.bands)
            {
                const list bypassed{key, 1.0, 2.0, 15.0, 1000.0, 0.0, 1.0, 15.0, 1000.0, 0.0, 1.0};
                band.routeOutputSide (bypassed);
                band.routeInputSide (bypassed);
            }
        o->out.toneSection.receiveToneList (list{20.0, 20000.0, 2550.0, 0.0});
    }
    gained.out.setFixedGains (list{3.758374});
    gained.out.setStyleGainPair (0.5);
    gained.out.setVolumeGain (0.12589254117941673);
    plain.out.setFixedGains (list{1.0});
    plain.out.setStyleGainPair (1.0);
    plain.out.setVolumeGain (1.0);
    gained.run();
    plain.run();
    // The expected ratio is k = 3.758374 × 0.5 × 0.12589254117941673 ≈ 0.2366, the product of the
    // three gains that plain holds at 1.
    const double k = 3.758374 * 0.5 * 0.12589254117941673;
    double heard = 0.0;
    for (std::size_t i = 0; i < plain.in0.size(); ++i)
    {
        heard = std::max (heard, std::fabs (plain.out0[i]));
        ASSERT_NEAR (gained.out0[i], k * plain.out0[i], 1e-15) << i;
        ASSERT_NEAR (gained.out1[i], k * plain.out1[i], 1e-15) << i;
    }
    // This keeps the test from passing on two silent sections, where every ratio check would hold
    // trivially.
    EXPECT_GT (heard, 0.01);
}

TEST (OutputSection, ACoefficientListSetsTheElementsItHas)
{
    Out o;
    o.out.tiltDesigner.sendCoefficients (list{0.5, 0.25, 0.125, -0.5, 0.25});
    // A one-value list replaces only a0 (0.5 becomes 2.0); the other four keep 0.25, 0.125, -0.5
    // and 0.25 from the previous list.
    o.out.tiltDesigner.sendCoefficients (list{2.0});
    auto c = o.out.inputCoefficients();
    EXPECT_EQ (std::vector<double> ({c.a0, c.a1, c.a2, c.b1, c.b2}),
               std::vector<double> ({2.0, 0.25, 0.125, -0.5, 0.25}));
    // A seven-value list sets all five coefficients from its first five values; the values 6 and 7
    // are not used.
    o.out.tiltDesigner.sendCoefficients (list{1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
    c = o.out.inputCoefficients();
    EXPECT_EQ (std::vector<double> ({c.a0, c.a1, c.a2, c.b1, c.b2}),
               std::vector<double> ({1.0, 2.0, 3.0, 4.0, 5.0}));
}

} // namespace
} // namespace RNBO
