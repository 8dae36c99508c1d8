#include "patch/output/ExtChain.h"
#include "StereoRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace RNBO
{
namespace
{
struct Ext : test::StereoRun
{
    ExtChain ext;

    Ext()
    {
        ext.initialize();
        ext.setUp();
        ext.prepareToProcess (44100.0, 64, false);
        noise (3000, 3);
    }
    void run() { through (ext); }
};

TEST (ExtChain, IsSilentUntilItsSettingsArrive)
{
    Ext e;
    e.run();
    EXPECT_EQ (e.out0, std::vector<double> (e.in0.size(), 0.0));
    EXPECT_EQ (e.out1, std::vector<double> (e.in0.size(), 0.0));
}

// Muted children contribute nothing: each output is wet gain x input gain x its input, the input gain
// truncated toward zero.
TEST (ExtChain, WithTheChildrenMutedTheOutputIsTheGainedInput)
{
    struct Case
    {
        double inputGain, truncated;
    };
    for (const Case c : {Case{2.9, 2.0}, Case{0.9, 0.0}, Case{-1.5, -1.0}})
    {
        Ext e;
        e.ext.receiveList (list{1.0, c.inputGain, 1000.0, 0.5, 9.0, 0.5, 1000.0, 0.25});
        e.run();
        for (std::size_t i = 0; i < e.in0.size(); i += 97)
        {
            EXPECT_DOUBLE_EQ (e.out0[i], 0.25 * c.truncated * e.in0[i]) << c.inputGain;
            EXPECT_DOUBLE_EQ (e.out1[i], 0.25 * c.truncated * e.in1[i]) << c.inputGain;
        }
    }
}

TEST (ExtChain, ACrossfadeToZeroReachesTheUntouchedInputIn30Ms)
{
    Ext e;
    e.ext.receiveList (list{1.0, 1.0, 1000.0, 0.5, 9.0, 0.5, 1000.0, 0.5}); // wet = 0.5 x input
    e.ext.scheduleRamp (std::vector<double>{0.0});
    e.run();
    EXPECT_DOUBLE_EQ (e.out0[0], 0.5 * e.in0[0]);
    EXPECT_NEAR (e.out0[661] / e.in0[661], 0.5 + 0.5 * 661.0 / 1323.0, 1e-9);
    for (std::size_t i = 1323; i < e.in0.size(); ++i)
    {
        ASSERT_EQ (e.out0[i], e.in0[i]) << i;
        ASSERT_EQ (e.out1[i], e.in1[i]) << i;
    }
}

// A short list applies only the elements it has. Muting with it leaves exactly wet gain (kept) x input gain
// (new) x input; unmuting with it lets the delay pair's return through at the return gain the full list set.
TEST (ExtChain, AShortSettingsListAppliesOnlyTheElementsItHas)
{
    Ext e;
    e.ext.receiveList (list{0.0, 1.0, 1000.0, 0.5, 9.0, 0.5, 1000.0, 0.75});
    e.ext.receiveList (list{1.0, 3.0, 500.0});
    e.run();
    for (std::size_t i = 0; i < e.in0.size(); ++i)
    {
        ASSERT_DOUBLE_EQ (e.out0[i], 0.75 * 3.0 * e.in0[i]) << i;
        ASSERT_DOUBLE_EQ (e.out1[i], 0.75 * 3.0 * e.in1[i]) << i;
    }

    Ext half, quarter;
    half.ext.receiveList (list{1.0, 1.0, 1000.0, 0.5, 9.0, 0.5, 1000.0, 0.75});
    quarter.ext.receiveList (list{1.0, 1.0, 1000.0, 0.25, 9.0, 0.5, 1000.0, 0.75});
    for (Ext* x : {&half, &quarter})
    {
        x->ext.receiveList (list{0.0, 3.0, 500.0});
        x->run();
    }
    // Each chain's random delay times start from their own seed, which moves a sample by far less.
    double largest = 0.0;
    for (std::size_t i = 0; i < half.out0.size(); ++i)
        largest = std::max ({largest, std::fabs (half.out0[i] - quarter.out0[i]),
                             std::fabs (half.out1[i] - quarter.out1[i])});
    EXPECT_GT (largest, 0.05);
}

} // namespace
} // namespace RNBO
