/*
 * Checks the constant tables that ListStore set-up loads into each of its six boxes. allStores
 * lists every store path of the patch with the expected length of each box, and each store is
 * built, initialised and set up on its own. The tests compare every box against findStoreTable,
 * check totals across all 144 boxes, check that decimal values survive exactly, and verify the
 * layout of the twelve gain-matrix lists. They also check that named store classes answer to their
 * own paths.
 */
#include "patch/store/ListStore.h"
#include "patch/store/TopListStores.h"
#include "patch/objects/MessageTags.h"
#include "tests/patch/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>

namespace RNBO
{
namespace
{

// Every store of the patch and the length of each box after set-up (0: empty).
struct StoreShape
{
    const char* path;
    // Expected lengths of boxes 0..5, in listStoreBoxNames order.
    std::array<std::size_t, 6> lengths;
};

// Boxes 0..3 hold n values and boxes 4 and 5 stay empty. four(0) makes all six empty.
constexpr std::array<std::size_t, 6> four (std::size_t n)
{
    return {n, n, n, n, 0, 0};
}
// The t stores hold two-value ranges in boxes 0..4 and a single value in box 5.
constexpr std::array<std::size_t, 6> tStore{2, 2, 2, 2, 2, 1};

// 24 stores × 6 boxes = 144 boxes. Only c is all-empty, since it has no table.
const StoreShape allStores[] = {
    {"STORE/s[3]", four (3)},  {"STORE/s[9]", four (4)},
    {"STORE/c", four (8)},     {"STORE/s[12]", four (48)},
    {"STORE/s[6]", four (10)}, {"STORE/s[2]", four (3)},
    {"STORE/s[8]", four (4)},  {"STORE/s[10]", four (48)},
    {"STORE/s[5]", four (10)}, {"STORE/s[1]", four (3)},
    {"STORE/s[7]", four (4)},  {"STORE/s[11]", four (48)},
    {"STORE/s[4]", four (10)}, {"STORE/s", four (1)},
    {"STORE/t[5]", tStore},    {"STORE/t[4]", {3, 2, 2, 2, 2, 1}},
    {"STORE/t[1]", tStore},    {"STORE/t[3]", tStore},
    {"STORE/t", tStore},       {"STORE/t[2]", tStore},
    {"s[2]", four (4)},        {"s[1]", four (4)},
    {"s", four (4)},           {"c", four (0)},
};

// Initialises and then sets up, which is the order needed for the boxes to hold their tables.
std::unique_ptr<ListStore> setUpStore (const char* path)
{
    auto store = std::make_unique<ListStore> (path);
    store->initialize();
    store->setupObjects();
    return store;
}

TEST (ListTables, EveryBoxOfEveryStoreHoldsItsTableAfterSetUp)
{
    for (const auto& shape : allStores)
    {
        SCOPED_TRACE (shape.path);
        const auto store = setUpStore (shape.path);
        // Returns nullptr for a store without a table (here c). Its boxes are then compared with
        // an empty span.
        const auto* table = findStoreTable (shape.path);
        for (std::size_t k = 0; k < 6; ++k)
        {
            SCOPED_TRACE (listStoreBoxNames[k]);
            const auto& box = store->box (k);
            ASSERT_EQ (box.size(), shape.lengths[k]);
            const auto expected = table != nullptr ? table->boxes[k].span() : std::span<const double>{};
            ASSERT_EQ (expected.size(), box.size());
            for (std::size_t i = 0; i < box.size(); ++i)
                EXPECT_EQ (box.begin()[i], expected[i]) << "element " << i;
        }
    }
}

TEST (ListTables, CountsAndSumOfAllValues)
{
    std::size_t boxes = 0, filled = 0, count = 0;
    double sum = 0.0;
    for (const auto& shape : allStores)
    {
        const auto store = setUpStore (shape.path);
        for (std::size_t k = 0; k < 6; ++k, ++boxes)
        {
            const auto& box = store->box (k);
            filled += box.empty() ? 0 : 1;
            count += box.size();
            sum = std::accumulate (box.begin(), box.end(), sum);
        }
    }
    // 24 stores × 6 boxes.
    EXPECT_EQ (boxes, 144u);
    // The 17 four(n) stores with n > 0 fill 4 boxes each (68), and the six t stores fill all six
    // (36).
    EXPECT_EQ (filled, 104u);
    // Sum of all lengths. For example, the three four(48) stores alone hold 3 × 4 × 48 = 576.
    EXPECT_EQ (count, 931u);
    // The printed numbers of the constant tables add up to 138612.843122; the twelve matrix lists add
    // their triples' inputs and outputs, 2 * (0 + ... + 7) + 8 * 1 = 64 each.
    EXPECT_NEAR (sum, 138612.843122 + 12 * 64, 1e-6);
}

TEST (ListTables, ValuesAreKeptAsWritten)
{
    const auto eq = setUpStore ("STORE/s[5]");
    // Compared with == against the decimal literal, so the stored double must match that literal's
    // value exactly.
    EXPECT_EQ (eq->box (0).begin()[4], -4.984252);
    const auto style = setUpStore ("STORE/t[4]");
    EXPECT_EQ (test::values (style->box (0)), (std::vector<double>{0.75, 0.15, 1.3}));
}

// Each matrix list is sixteen (input, output, gain) triples, inputs 0..7 into output 0, then into output 1.
struct MatrixBox
{
    const char* path;
    std::size_t box;
    int nonZeroCells;
    double gainSum;
};

// Per box: how many of the sixteen gains are non-zero, and their sum. The tolerance below allows
// only rounding.
const MatrixBox matrixBoxes[] = {
    {"STORE/s[10]", 0, 8, 3.130274}, {"STORE/s[10]", 1, 6, 3.712000}, {"STORE/s[10]", 2, 6, 3.712000},
    {"STORE/s[10]", 3, 6, 4.418266}, {"STORE/s[11]", 0, 2, 1.191324}, {"STORE/s[11]", 1, 4, 1.504752},
    {"STORE/s[11]", 2, 6, 2.989912}, {"STORE/s[11]", 3, 8, 6.844270}, {"STORE/s[12]", 0, 6, 4.274630},
    {"STORE/s[12]", 1, 6, 4.418266}, {"STORE/s[12]", 2, 2, 2.000000}, {"STORE/s[12]", 3, 2, 1.191324},
};

TEST (ListTables, MatrixListsCoverEveryCellInOrder)
{
    for (const auto& m : matrixBoxes)
    {
        SCOPED_TRACE (std::string (m.path) + " box " + std::to_string (m.box));
        const auto store = setUpStore (m.path);
        const auto& box = store->box (m.box);
        ASSERT_EQ (box.size(), 48u);
        int cells = 0;
        double sum = 0.0;
        for (std::size_t t = 0; t < 16; ++t)
        {
            // Triple t has input t % 8 and output t / 8. Inputs 0..7 go to output 0 first, then
            // the same inputs to output 1.
            EXPECT_EQ (box.begin()[3 * t], static_cast<double> (t % 8));
            EXPECT_EQ (box.begin()[3 * t + 1], static_cast<double> (t / 8));
            const double gain = box.begin()[3 * t + 2];
            cells += gain != 0.0 ? 1 : 0;
            sum += gain;
        }
        EXPECT_EQ (cells, m.nonZeroCells);
        EXPECT_NEAR (sum, m.gainSum, 1e-9);
    }
}

TEST (ListTables, NamedClassesKeepTheirPaths)
{
    EXPECT_EQ (StoreListS12().path(), "STORE/s[12]");
    // Box k answers to its path: "listin" there replaces box k.
    auto replaces = [] (ListStore&& store, std::size_t k, const char* boxPath)
    {
        // Each store is used without initialise or set-up. The listin replacement works on a fresh
        // object.
        store.onListMessage (tags::listin, tagHash (boxPath), 0.0, list{-3.0});
        return store.box (k) == list{-3.0};
    };
    EXPECT_TRUE (replaces (StoreListT2(), 0, "STORE/t[2]/message_obj-38"));
    EXPECT_TRUE (replaces (StoreListS11(), 5, "STORE/s[11]/message_obj-9"));
    EXPECT_TRUE (replaces (SphereListS1(), 2, "s[1]/message_obj-6"));
    // For example, message_obj-10 addresses box 4 and message_obj-9 box 5, whatever the store's
    // path.
    EXPECT_TRUE (replaces (ContourList(), 4, "c/message_obj-10"));
}

} // namespace
} // namespace RNBO
