#include "patch/top/rnbomatic.h"
#include "platform/rnbo/RNBO.h"

#include <gtest/gtest.h>

// The top patcher's binaural child takes the HRIR set of each rate the core object is prepared at.
TEST (TopPatcherBinaural, TheChildHoldsTheSetOfThePreparedRate)
{
    RNBO::CoreObject core{RNBO::makeTopPatcher};
    auto& zub = static_cast<RNBO::TopPatcher&> (core.getPatcher()).zub;
    for (const double rate : {48000.0, 96000.0, 22050.0, 44100.0})
    {
        SCOPED_TRACE (rate);
        core.prepareToProcess (rate, 256);
        const auto* set = zub.hrirEngine().currentSet();
        if (rate == 22050.0)
            EXPECT_EQ (set, nullptr);
        else
        {
            ASSERT_NE (set, nullptr);
            EXPECT_EQ (set->fileSampleRate, static_cast<int> (rate));
            EXPECT_EQ (zub.hrirEngine().blockSize(), 256);
        }
    }
    EXPECT_EQ (zub.sourcePositions.contents().size(), 12u);
}
