// The binaural child on the audio path: once prepared, no block allocates, whatever positions arrive.
#include "patch/objects/MessageTags.h"
#include "patch/core/BinauralChild.h"
#include "plugin/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

TEST (BinauralChildAllocation, ProcessingAllocatesNothingOncePrepared)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    constexpr RNBO::Index block = 512;
    RNBO::BinauralChild child;
    child.initialize();
    child.setUp();
    child.prepareToProcess (48000.0, block, false);
    ASSERT_NE (child.hrirEngine().currentSet(), nullptr);

    std::array<std::vector<double>, 6> in, out;
    std::array<const double*, 6> ins;
    std::array<double*, 6> outs;
    for (std::size_t j = 0; j < 6; ++j)
    {
        in[j].assign (block, 0.25);
        out[j].assign (block, 0.0);
        ins[j] = in[j].data();
        outs[j] = out[j].data();
    }
    // Position lists of every length the box may hold: fewer pairs, more pairs, an odd value, none.
    const std::vector<RNBO::list> lists{
        {10, 0, -10, 0, 45, 20, -45, 20, 90, -30, -90, -30},   {10, 0, -10, 0},
        {-170, 95, 170, -95, 0, 0, 30, 10, -30, 10, 60, 0, 5}, {1},
        {-11, -3, 11, -3, -20, 0, 20, 0, -30, 5, 30, 5},
    };
    const auto boxId = RNBO::tagHash ("ZUB/message_obj-15");

    RealTimeProbe probe;
    for (std::size_t k = 0; k < lists.size(); ++k)
    {
        if (k % 2 == 0)
            child.sourcePositions.set (lists[k]);
        else
            child.onListMessage (RNBO::tags::listin, boxId, 0.0, lists[k]);
        child.process (ins.data(), 6, outs.data(), 6, block);
        child.process (ins.data(), 6, outs.data(), 6, block);
    }
    EXPECT_EQ (probe.allocations(), 0);
    EXPECT_NE (out[0][block - 1], 0.0); // the last list rendered
}
