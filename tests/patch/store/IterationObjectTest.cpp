#include "patch/store/IterationObject.h"
#include "patch/store/ListSenders.h"
#include "patch/store/ListStore.h"
#include "tests/patch/store/StoreTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace RNBO
{
namespace
{

using ::testing::NanSensitiveDoubleEq;
using ::testing::Pointwise;

// A gain matrix as far as cell groups see it.
class StandInMatrix : public CellMatrix
{
public:
    explicit StandInMatrix (test::EventLog& sharedLog) : log (sharedLog) {}
    MatrixCellState& cellState() noexcept override { return state; }
    MillisecondTime getCurrentTime() const override { return time; }
    // Each re-timing is stamped into the shared log, so tests can see where the matrix falls among
    // STORE and top.
    void syncTime (MillisecondTime t) override
    {
        time = t;
        log.push_back (test::stamp ("sync matrix", t));
    }

    // Returned by cellState(), so the test can read the targets, steps, gains and group copies the
    // grouper wrote.
    MatrixCellState state;
    test::EventLog& log;
    MillisecondTime time = 0.0;
};

// Builds a fresh grouper for each case, so no cell state leaks from one case into the next.
struct GrouperFixture
{
    // STORE starts at 20 ms and top at 10 ms. Any re-timing therefore shows up as a changed time
    // in the log.
    GrouperFixture() : store ("STORE", log, 20.0), top ("top", log, 10.0), matrix (log)
    {
        grouper.initialize();
        // Connection order: the parent STORE, the list that receives each group copy, the top
        // patcher, then the matrix.
        grouper.connect ({&store, &storeGroupCopy, &top, &matrix});
        // Negative gains are clamped to 0, so a real write never leaves -1 behind. That makes -1 a
        // reliable "untouched" mark.
        for (auto& t : matrix.state.target)
            t = -1.0; // marks cells that no group wrote
    }

    // Scans all MatrixCellState::cellCount targets in index order and returns the ascending
    // indices that differ from the -1 sentinel.
    std::vector<int> writtenCells() const
    {
        std::vector<int> cells;
        for (int c = 0; c < MatrixCellState::cellCount; ++c)
            if (matrix.state.target[static_cast<std::size_t> (c)] != -1.0)
                cells.push_back (c);
        return cells;
    }

    test::EventLog log;
    test::FakeTimed store, top;
    list storeGroupCopy;
    StandInMatrix matrix;
    IterationObject grouper;
};

// Cell index is 2 * input + output. Input is clamped to 0..7 and output to 0..1, and fractions are
// cut. For example, {9, 1, 0.5} clamps to input 7 and output 1, giving cell 15.
TEST (IterationObject, TriplesSetTheirCell)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        list group;
        int cell; // -1: no cell changes
        double target;
    };
    // In {2, 0.7, 1}, output 0.7 truncates to 0, so the cell is 2 * 2 + 0 = 4. In {5, 1}, the
    // missing gain is 0, giving cell 11 with target 0.
    const Case cases[] = {
        {{9, 1, 0.5}, 15, 0.5}, // input above 7 is 7, output above 1 is 1
        {{2, 0.7, 1}, 4, 1.0},  // fractions are cut
        {{3, 0, 0.595662}, 6, 0.595662},
        {{0, 0, -2}, 0, 0.0},   // negative gains become 0
        {{5, 1}, 11, 0.0},      // no gain: 0
        {{-1, 0, 1}, -1, 0.0},  // negative input
        {{1, -1, 1}, -1, 0.0},  // negative output
        {{nan, 0, 1}, -1, 0.0}, // NaN fails the test
        {{4}, -1, 0.0},         // one value: no output
    };
    for (const auto& c : cases)
    {
        // Prints the group on failure, so the case that failed can be identified.
        SCOPED_TRACE (::testing::PrintToString (test::values (c.group)));
        GrouperFixture f;
        f.grouper.receiveList (c.group);
        if (c.cell < 0)
            EXPECT_TRUE (f.writtenCells().empty());
        else
        {
            EXPECT_EQ (f.writtenCells(), std::vector<int>{c.cell});
            EXPECT_EQ (f.matrix.state.target[static_cast<std::size_t> (c.cell)], c.target);
        }
        // The group copies happen whether or not a cell changes.
        const auto sameGroup = Pointwise (NanSensitiveDoubleEq(), test::values (c.group));
        // NaN-sensitive comparison lets the NaN case match its own copy, because plain equality is
        // false for NaN.
        EXPECT_THAT (test::values (f.matrix.state.lastGroup[0]), sameGroup);
        EXPECT_THAT (test::values (f.matrix.state.lastGroup[1]), sameGroup);
        EXPECT_THAT (test::values (f.storeGroupCopy), sameGroup);
    }
}

// Seven values are two triples and a remainder. {0, 1} goes to cell 1 and {7, 0} to cell 14. The
// lone 6 has no output, so it sets no cell.
TEST (IterationObject, SevenValuesSetTwoCellsAndTheLoneSeventhNone)
{
    GrouperFixture f;
    f.grouper.receiveList ({0, 1, 0.25, 7, 0, 0.5, 6});
    EXPECT_EQ (f.writtenCells(), (std::vector<int>{1, 14}));
    EXPECT_EQ (f.matrix.state.target[1], 0.25);
    EXPECT_EQ (f.matrix.state.target[14], 0.5);
    // The group copy ends as the lone remainder, not the last full triple.
    EXPECT_EQ (f.storeGroupCopy, list{6});
}

// Six triples (t, 1, 0.1 t) for t = 0..5, which is 18 values in all.
TEST (IterationObject, LongListsPassInGroupsOfTwelve)
{
    GrouperFixture f;
    list values;
    for (int t = 0; t < 6; ++t)
        for (double v : {static_cast<double> (t), 1.0, 0.1 * t})
            values.push (v);
    f.grouper.receiveList (values);
    // Output 1 puts each triple at cell 2 t + 1, which gives cells 1, 3, 5, 7, 9 and 11.
    EXPECT_EQ (f.writtenCells(), (std::vector<int>{1, 3, 5, 7, 9, 11}));
    for (int t = 0; t < 6; ++t)
        EXPECT_DOUBLE_EQ (f.matrix.state.target[static_cast<std::size_t> (2 * t + 1)], 0.1 * t) << t;
    EXPECT_EQ (f.storeGroupCopy, (list{5, 1, 0.5})); // the last triple, from the group of 6 after the 12
}

// The step is (target − current gain) / rampLength. The gain itself stays for the matrix to move.
TEST (IterationObject, StepFollowsTheMatrixRampLength)
{
    GrouperFixture f;
    f.matrix.state.rampLength = 100.0;
    f.matrix.state.gain[6] = 0.2;
    f.grouper.receiveList ({3, 0, 0.7});
    // (0.7 − 0.2) / 100 = 0.005 per unit of ramp length.
    EXPECT_DOUBLE_EQ (f.matrix.state.step[6], 0.005);
    EXPECT_EQ (f.matrix.state.gain[6], 0.2); // the matrix moves the gain, not the cell update

    // A zero ramp length gives a zero step rather than a division by zero, while the target is
    // still written.
    f.matrix.state.rampLength = 0.0;
    f.grouper.receiveList ({3, 0, 0.1});
    EXPECT_EQ (f.matrix.state.step[6], 0.0);
    EXPECT_EQ (f.matrix.state.target[6], 0.1);
}

// One triple causes one round of re-timing, which follows the order STORE, top, matrix.
TEST (IterationObject, RetimesStoreThenTopThenMatrixBeforeEachCell)
{
    GrouperFixture f;
    // All three destinations take the grouper's time of 30 ms, although STORE started at 20 and
    // top at 10.
    f.grouper.syncTime (30.0);
    f.grouper.receiveList ({1, 1, 1});
    EXPECT_EQ (f.log, (test::EventLog{"sync STORE@30", "sync top@30", "sync matrix@30"}));
}

// An empty list writes no cell and re-times nothing, so the log stays empty.
TEST (IterationObject, AnEmptyListChangesNoCell)
{
    GrouperFixture f;
    f.grouper.receiveList (list{});
    EXPECT_TRUE (f.writtenCells().empty());
    EXPECT_TRUE (f.log.empty());
}

// A matrix store selected through its sender rewrites all sixteen cells with the table's gains.
TEST (IterationObject, MatrixStoreSelectionSetsEveryCell)
{
    GrouperFixture f;
    ListStore store ("STORE/s[10]");
    store.initialize();
    store.setupObjects();
    // The sender re-times the grouper with the fixture's STORE as parent and delivers the selected
    // box to the grouper.
    RetimedListSender sender (f.store, {&f.grouper}, f.grouper);
    store.connect (&f.store, &sender);
    store.selectBox (0);

    EXPECT_EQ (f.writtenCells().size(), 16u);
    const auto& box = store.box (0);
    for (std::size_t t = 0; t < 16; ++t)
    {
        // This is the same mapping the grouper uses: output plus twice the input, read from each
        // (input, output, gain) triple.
        const auto cell = static_cast<std::size_t> (box.begin()[3 * t + 1] + 2 * box.begin()[3 * t]);
        EXPECT_EQ (f.matrix.state.target[cell], box.begin()[3 * t + 2]) << "cell " << cell;
    }
    EXPECT_EQ (f.matrix.state.target[0], 0.707946); // input 0 to output 0
    EXPECT_EQ (f.matrix.state.target[3], 0.251189); // input 1 to output 1
}

} // namespace
} // namespace RNBO
