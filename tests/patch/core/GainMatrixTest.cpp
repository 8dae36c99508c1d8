#include "patch/store/IterationObject.h"
#include "patch/top/CoreChildren.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <vector>

namespace RNBO
{
namespace
{
using test::runUnit;
using test::Signal;

// Input j carries the constant 10^j, so an output names every cell that reached it.
std::vector<Signal> distinctInputs (std::size_t length)
{
    std::vector<Signal> in;
    double v = 1.0;
    for (int j = 0; j < 8; ++j, v *= 10.0)
        in.emplace_back (length, v);
    return in;
}

struct MatrixRig
{
    MatrixRig()
    {
        test::prepareUnit (matrix, 48000.0);
        CellRoute route;
        route.matrix = &matrix;
        grouper.connect (route);
    }
    // Both outputs' first sample after the group, the way the store delivers it.
    std::array<double, 2> afterGroup (const list& group)
    {
        grouper.sendMatrixCell (group);
        const auto out = runUnit (matrix, distinctInputs (4), 2);
        EXPECT_EQ (out[0][0], out[0][3]);
        return {out[0][0], out[1][0]};
    }
    // Both outputs once a glide to the group's cells has ended (10 ms at 48 kHz).
    std::array<double, 2> settledAfterGroup (const list& group)
    {
        grouper.sendMatrixCell (group);
        const auto out = runUnit (matrix, distinctInputs (glideSamples + 4), 2);
        EXPECT_EQ (out[0][glideSamples], out[0][glideSamples + 3]);
        return {out[0][glideSamples], out[1][glideSamples]};
    }
    static constexpr std::size_t glideSamples = 480;
    GainMatrixA matrix;
    IterationObject grouper{"iter[2]"};
};

TEST (GainMatrix, ACellGroupSetsOneCellFromTheNextSampleOn)
{
    struct Case
    {
        list group;
        std::array<double, 2> outputs;
    };
    const Case cases[] = {
        {{3.0, 1.0, 0.5}, {0.0, 0.5 * 1e3}}, // cell 7: half of input 4 to output 2
        {{9.0, 4.0, 2.0}, {0.0, 2.0 * 1e7}}, // limited to input 7, output 1: cell 15
        {{0.0, 0.0, 1.0, 99.0}, {1.0, 0.0}}, // a fourth element is not used
        {{5.0}, {0.0, 0.0}},                 // ignored
        {{-1.0, 0.0, 1.0}, {0.0, 0.0}},      // ignored
        {{2.5, 0.7, 1.0}, {1e2, 0.0}},       // truncated to input 2, output 0
    };
    for (const auto& c : cases)
    {
        MatrixRig rig;
        const auto out = rig.afterGroup (c.group);
        EXPECT_DOUBLE_EQ (out[0], c.outputs[0]) << c.group.size() << " values starting " << c.group[0];
        EXPECT_DOUBLE_EQ (out[1], c.outputs[1]) << c.group.size() << " values starting " << c.group[0];
    }
}

TEST (GainMatrix, CellsAddUpAndANegativeGainClearsACell)
{
    MatrixRig rig;
    rig.settledAfterGroup ({2.0, 0.0, 3.0});
    rig.settledAfterGroup ({5.0, 0.0, 0.25});
    EXPECT_DOUBLE_EQ (rig.settledAfterGroup ({1.0, 1.0, 1.0})[0], 3e2 + 0.25e5);
    EXPECT_DOUBLE_EQ (rig.settledAfterGroup ({2.0, 0.0, -1.0})[0], 0.25e5);
}

// Once the matrix has sounded, a new cell glides there in a straight line over 10 ms instead of jumping
// (a switch of the sphere would click), and lands on it exactly.
TEST (GainMatrix, ASoundingMatrixGlidesToANewCell)
{
    MatrixRig rig;
    rig.afterGroup ({1.0, 0.0, 1.0}); // input 1 to output 0 at once: 10
    rig.grouper.sendMatrixCell ({1.0, 0.0, 3.0});
    const auto out = runUnit (rig.matrix, distinctInputs (600), 2);
    const double step = 10.0 * 2.0 / MatrixRig::glideSamples;
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{239}, std::size_t{478}})
        EXPECT_NEAR (out[0][i], 10.0 + step * static_cast<double> (i + 1), 1e-9) << "sample " << i;
    EXPECT_EQ (out[0][479], 30.0);
    EXPECT_EQ (out[0][599], 30.0);
}

TEST (GainMatrix, IsSilentUntilItsStoreSendsCells)
{
    MatrixRig rig;
    const auto out = runUnit (rig.matrix, distinctInputs (100), 2);
    EXPECT_EQ (out[0], Signal (100, 0.0));
    EXPECT_EQ (out[1], Signal (100, 0.0));
}

// A ramp that ends inside a block: every block size gives the same samples, the gain climbs by its step
// each sample, and once it lands the output holds the target exactly.
TEST (GainMatrix, ARampLandsOnItsTargetWhateverTheBlockSize)
{
    std::vector<Signal> outputs;
    for (const std::size_t block : {1, 7, 64})
    {
        MatrixRig rig;
        rig.matrix.cellState().rampLength = 50.0;
        rig.grouper.sendMatrixCell ({1.0, 0.0, 2.0}); // cell 2: input 1 to output 1, ramping to 2
        auto out = runUnit (rig.matrix, distinctInputs (130), 2, block);
        for (std::size_t i = 0; i < 130; ++i)
        {
            const double expected = i < 49 ? 10.0 * 2.0 / 50.0 * static_cast<double> (i + 1) : 20.0;
            ASSERT_NEAR (out[0][i], expected, 1e-12) << "sample " << i << ", blocks of " << block;
        }
        EXPECT_EQ (out[0][129], 20.0);
        EXPECT_EQ (out[1], Signal (130, 0.0));
        outputs.push_back (out[0]);
    }
    EXPECT_EQ (outputs[0], outputs[1]);
    EXPECT_EQ (outputs[0], outputs[2]);
}

} // namespace
} // namespace RNBO
