/*
 * Tests the tone section, whose two channels each run low-cut, high-cut and mid biquad stages, set
 * by a tone list of low-cut frequency, high-cut frequency, mid frequency and mid gain. The fixture
 * prepares the section as OUT does, can fire its three start-up clock events, and runs one signal
 * through both channels. The tests show several behaviours: start-up Qs only take effect with the
 * next tone list, output stays silent until each stage has a frequency, a two-value list leaves
 * the mid stage alone, and the mid gain applies within the same list. A rate change must also
 * yield the same coefficients and output as a section started at the new rate.
 */
#include "patch/output/ToneSection.h"

#include "OutputTestSupport.h"

#include <gtest/gtest.h>

namespace RNBO
{
namespace
{

constexpr Index block = 256;
// Low cut at 20 Hz, high cut at 20 kHz, mid band at 2550 Hz with 0 dB gain.
const list startUpTone{20.0, 20000.0, 2550.0, 0.0};

// A tone section as OUT starts it: initialised, prepared at a rate.
struct Tone : test::PreparedUnit<ToneSection>
{
    ToneSection& tone = unit;

    explicit Tone (double rate = 44100.0) : PreparedUnit (rate, block) {}

    void fireStartupObjects()
    {
        // The three clock ids are fired at time 0 in this order. They change the stages' Qs but
        // redesign nothing until the next tone list arrives, as the test at 846 shows.
        for (ClockId id : {892732297, 29237386, -834257525})
            tone.processClockEvent (0.0, id, false, 0.0);
    }

    std::vector<double> run (const std::vector<double>& in)
    {
        std::vector<double> left, right;
        // Both channels get the same input, so their outputs must match exactly; on a mismatch the
        // test fails but the left channel is still returned.
        test::runStereo (tone, in, in, left, right, block);
        EXPECT_EQ (left, right);
        return left;
    }
};

TEST (ToneSection, StartUpListAt44100AfterTheStartUpQs)
{
    Tone t;
    t.fireStartupObjects();
    t.tone.receiveToneList (startUpTone);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& mid = t.tone.stageCoefficients (channel, ToneSection::midStage);
        EXPECT_EQ (mid.a0, 1.0);
        EXPECT_DOUBLE_EQ (mid.a1, -1.4909811025966264);
        EXPECT_DOUBLE_EQ (mid.a2, 0.59510228113346142);
        // At 0 dB mid gain the feedback coefficients equal the feed-forward ones and a0 is 1, so
        // the mid stage is flat.
        EXPECT_EQ (mid.b1, mid.a1);
        EXPECT_EQ (mid.b2, mid.a2);
        // This a0 differs from the Q 1 value 0.9985752433509413 because the start-up events
        // changed the low-cut Q before the list arrived.
        EXPECT_DOUBLE_EQ (t.tone.stageCoefficients (channel, ToneSection::lowcutStage).a0,
                          0.9979667418545386);
        EXPECT_DOUBLE_EQ (t.tone.stageCoefficients (channel, ToneSection::highcutStage).a0,
                          0.81184962487133194);
    }
    EXPECT_EQ (t.tone.toneList, startUpTone);
}

TEST (ToneSection, TheStartUpQCountsOnlyFromTheNextToneList)
{
    Tone t;
    t.tone.receiveToneList (startUpTone);
    const double lowcutAtQ1 = 0.9985752433509413; // (1 + cos w) / 2 / (1 + sin w / 2) at 20 Hz
    EXPECT_DOUBLE_EQ (t.tone.stageCoefficients (0, ToneSection::lowcutStage).a0, lowcutAtQ1);
    t.fireStartupObjects();
    // Firing the start-up events after a list leaves a0 at its Q 1 value; only the next list at
    // 855 applies the new Q.
    EXPECT_DOUBLE_EQ (t.tone.stageCoefficients (0, ToneSection::lowcutStage).a0, lowcutAtQ1);
    t.tone.receiveToneList (startUpTone);
    EXPECT_DOUBLE_EQ (t.tone.stageCoefficients (0, ToneSection::lowcutStage).a0, 0.9979667418545386);
}

TEST (ToneSection, SilentUntilEveryStageHasHadItsFrequency)
{
    Tone t;
    const auto in = test::noise (block, 3);
    // Before any tone list every stage lacks a frequency, so full-scale noise comes out as exact
    // zeros.
    EXPECT_EQ (test::peakFrom (t.run (in), 0), 0.0);
    t.tone.receiveToneList ({100.0, 5000.0}); // the mid stage has no frequency yet
    EXPECT_EQ (test::peakFrom (t.run (in), 0), 0.0);
    t.tone.receiveToneList (startUpTone);
    // Once all three stages have frequencies, unit-amplitude noise gives a peak above 0.1.
    EXPECT_GT (test::peakFrom (t.run (in), 0), 0.1);
}

TEST (ToneSection, AShortListLeavesTheMidStageAlone)
{
    Tone t;
    t.fireStartupObjects();
    t.tone.receiveToneList (startUpTone);
    const auto mid = t.tone.stageCoefficients (1, ToneSection::midStage);
    t.tone.receiveToneList ({100.0, 5000.0});
    // The two values move only the cuts; the mid stage keeps both its 2550 Hz frequency and its
    // coefficients.
    EXPECT_EQ (t.tone.filter (ToneSection::lowcutStage).frequency(), 100.0);
    EXPECT_EQ (t.tone.filter (ToneSection::highcutStage).frequency(), 5000.0);
    EXPECT_EQ (t.tone.stageCoefficients (1, ToneSection::midStage).a1, mid.a1);
    EXPECT_EQ (t.tone.filter (ToneSection::midStage).frequency(), 2550.0);
}

// The gain arrives before the mid frequency of the same list, so a 1 kHz sine at a 1 kHz, +6 dB mid
// band comes out at 10^(6/20) (the cuts at 20 Hz and 20 kHz are flat there).
TEST (ToneSection, AMidGainCountsInTheSameList)
{
    Tone t;
    t.fireStartupObjects();
    t.tone.receiveToneList ({20.0, 20000.0, 1000.0, 6.0});
    // A sine of amplitude 1 at the 1 kHz mid frequency should leave at a peak of 10^(6/20) ≈
    // 1.99526.
    const auto out = t.run (test::sine (1000.0, 44100.0, 8 * block));
    // Measuring from sample 1024, after four blocks, skips the filters' start-up transient; the
    // 2e-3 tolerance allows for sampled peaks and the small effect of the cut stages.
    EXPECT_NEAR (test::peakFrom (out, 4 * block), 1.9952623149688797, 2e-3);
}

TEST (ToneSection, StartupBangAndListinReachTheirObjects)
{
    Tone t;
    // Only loadmess_obj-21 fires here. It gives the mid stage Q 0.7, while the low cut keeps the Q
    // 1 coefficient 0.9985752433509413.
    t.tone.onBangMessage (tagHash ("startupbang"), tagHash ("OUT/p_obj-71/loadmess_obj-21"), 0.0);
    t.tone.receiveToneList (startUpTone);
    // Only the mid object has Q 0.7.
    EXPECT_DOUBLE_EQ (t.tone.stageCoefficients (0, ToneSection::midStage).a1, -1.4909811025966264);
    EXPECT_DOUBLE_EQ (t.tone.stageCoefficients (0, ToneSection::lowcutStage).a0, 0.9985752433509413);

    t.tone.onListMessage (tagHash ("listin"), tagHash ("OUT/p_obj-71/message_obj-10"), 0.0, {1.0, 2.0});
    // A list sent to listin at message_obj-10 is stored in idleListBox.
    EXPECT_EQ (t.tone.idleListBox.contents(), (list{1.0, 2.0}));
    t.tone.onNumberMessage (tagHash ("listin"), tagHash ("OUT/p_obj-71/message_obj-9"), 0.0, 5.0);
    // A number sent to message_obj-9 leaves that box holding 1, 2.
    EXPECT_EQ (t.tone.idleListBox.contents(), (list{1.0, 2.0}));
    EXPECT_STREQ (ToneSection::tagToName (tagHash ("OUT/p_obj-71/loadmess_obj-22")),
                  "OUT/p_obj-71/loadmess_obj-22");
    // tagToName maps a known tag back to its name string and returns nullptr for a tag it does not
    // know.
    EXPECT_EQ (ToneSection::tagToName (tagHash ("OUT/p_obj-71/loadmess_obj-23")), nullptr);
}

// A host rate change: the section filters as one that started at the new rate.
TEST (ToneSection, ARateChangeComputesTheCoefficientsForTheNewRate)
{
    Tone moved (44100.0), fresh (96000.0);
    for (auto* t : {&moved, &fresh})
    {
        t->fireStartupObjects();
        t->tone.receiveToneList ({150.0, 9000.0, 2000.0, -9.0});
    }
    // The rate change goes through the owning patcher, as a host change would, rather than through
    // the section directly.
    moved.owner.patcher.prepareToProcess (96000.0, block, false);
    for (auto stage : {ToneSection::lowcutStage, ToneSection::highcutStage, ToneSection::midStage})
    {
        const auto& a = moved.tone.stageCoefficients (1, stage);
        const auto& b = fresh.tone.stageCoefficients (1, stage);
        // The comparisons are exact, so the redesign at 96000 Hz must repeat the fresh section's
        // arithmetic bit for bit.
        EXPECT_EQ (a.a0, b.a0) << stage;
        EXPECT_EQ (a.a1, b.a1) << stage;
        EXPECT_EQ (a.b2, b.b2) << stage;
    }
    const auto in = test::noise (4 * block, 9);
    // The same noise through both sections must give identical samples, so the filter state after
    // the rate change behaves like a fresh start.
    EXPECT_EQ (moved.run (in), fresh.run (in));
}

} // namespace
} // namespace RNBO
