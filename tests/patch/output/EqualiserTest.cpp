#include "patch/output/Equaliser.h"

#include "OutputTestSupport.h"

#include <gtest/gtest.h>

namespace RNBO
{
namespace
{

constexpr Index block = 256;
// Band "EQ" (key 3): mid/side, mid filter a 6 dB peak at 1 kHz, side filter off.
const list midPeak{3, 2, 2, 4, 1000, 6, 0.7, 15, 1000, 0, 1};

struct Eq : test::PreparedUnit<Equaliser>
{
    Equaliser& eq = unit;

    explicit Eq (double rate = 44100.0) : PreparedUnit (rate, block) {}

    // The top patcher's delivery: every band, router 1 then router 2.
    void send (const list& values)
    {
        for (auto& band : eq.bands)
        {
            band.routeOutputSide (values);
            band.routeInputSide (values);
        }
    }

    void run (const std::vector<double>& in0, const std::vector<double>& in1, std::vector<double>& out0,
              std::vector<double>& out1)
    {
        test::runStereo (eq, in0, in1, out0, out1, block);
    }
};

TEST (Equaliser, PassesItsInputUntilASettingsListArrives)
{
    Eq e;
    const auto left = test::noise (2 * block, 1), right = test::noise (2 * block, 2);
    std::vector<double> out0, out1;
    e.run (left, right, out0, out1);
    EXPECT_EQ (out0, left);
    EXPECT_EQ (out1, right);
}

// One list sets a whole filter: its type counts together with its frequency, so the first list that a
// band receives (the only one a fresh instance gets) already shapes the sound, and a list that changes
// the type is heard at once.
TEST (Equaliser, AListsTypeSoundsWithItsOwnFrequency)
{
    Eq e;
    e.send (midPeak);
    EXPECT_EQ (e.eq.bands[0].filters[0].type(), FilterCoefficients::peak);
    const auto tone = test::sine (1000.0, 44100.0, 16 * block);
    std::vector<double> out0, out1;
    e.run (tone, tone, out0, out1);
    EXPECT_NEAR (test::peakFrom (out0, 8 * block), 1.99466, 2e-4);
    EXPECT_EQ (out0, out1);

    // One list turns the peak into a low shelf of -6 dB.
    e.send ({3, 2, 2, 5, 1000, -6, 0.7, 15, 1000, 0, 1});
    e.run (tone, tone, out0, out1);
    // At its corner a shelf gives half its gain: -3 dB of the mid path's 2 x 0.707 x 0.707 (a peak
    // computed with the new gain but the old type would give -6 dB).
    const double shelf = test::peakFrom (out0, 8 * block);
    EXPECT_GT (shelf, 0.6);
    EXPECT_LT (shelf, 0.8);
}

TEST (Equaliser, TheKeyAloneAppliesTheStoredListAgain)
{
    Eq e;
    e.send (midPeak);
    e.send ({3});
    const auto tone = test::sine (1000.0, 44100.0, 16 * block);
    std::vector<double> out0, out1;
    e.run (tone, tone, out0, out1);
    EXPECT_NEAR (test::peakFrom (out0, 8 * block), 1.99466, 2e-4);
}

// Selector values: 1 the first source, 2 the second, anything else silence; MS and ST run only at 2.
TEST (Equaliser, ModeAndBypassValues)
{
    struct Case
    {
        list settings;
        double gain; // output / input
    };
    const Case cases[] = {
        {{3, 1, 2, 15, 1000, 0, 1, 15, 1000, 0, 1}, 1.0},   // bypassed
        {{3, 2, 1, 15, 1000, 0, 1, 15, 1000, 0, 1}, 1.0},   // left and right through filters that are off
        {{3, 0, 2, 15, 1000, 0, 1, 15, 1000, 0, 1}, 0.0},   // R0 0: silence
        {{3, 2, 0, 15, 1000, 0, 1, 15, 1000, 0, 1}, 0.0},   // R1 0: the filters hear silence
        {{3, 1, 0, 15, 1000, 0, 1, 15, 1000, 0, 1}, 1.0},   // ... but the bypass still passes
        {{3, 2, 2.5, 15, 1000, 0, 1, 15, 1000, 0, 1}, 0.0}, // mid/side selected, both muted
        {{4, 0, 0, 15, 1000, 0, 1, 15, 1000, 0, 1}, 1.0},   // no band has key 4
        {{1, 2, 1, 15, 1000, 0, 1, 15, 1000, 0, 1}, 1.0},   // band "EQ[2]"
        {{2, 0, 1, 15, 1000, 0, 1, 15, 1000, 0, 1}, 0.0},   // band "EQ[1]"
    };
    const auto left = test::noise (block, 6), right = test::noise (block, 7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::PrintToString (std::vector<double> (c.settings.begin(), c.settings.end())));
        Eq e;
        e.send (c.settings);
        std::vector<double> out0, out1;
        e.run (left, right, out0, out1);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (out0[i], c.gain * left[i]) << i;
            ASSERT_EQ (out1[i], c.gain * right[i]) << i;
        }
    }
}

TEST (Equaliser, TypesAreTruncatedAndLimited)
{
    struct Case
    {
        double element;
        int type;
    };
    for (const auto c : {Case{17, 15}, Case{-3, 0}, Case{4.9, 4}, Case{0.5, 0}})
    {
        Eq e;
        e.send ({2, 2, 1, c.element, 500, 0, 1, c.element, 500, 0, 1});
        EXPECT_EQ (e.eq.bands[1].filters[0].type(), c.type) << c.element;
        EXPECT_EQ (e.eq.bands[1].filters[1].type(), c.type) << c.element;
    }
}

// A host rate change: a band with a peak and a shelf filters as one that started at the new rate.
TEST (Equaliser, ARateChangeComputesTheCoefficientsForTheNewRate)
{
    const list settings{1, 2, 1, 4, 3000, -6, 2, 5, 200, 4, 0.8};
    Eq moved (44100.0), fresh (96000.0);
    for (auto* e : {&moved, &fresh})
    {
        e->send (settings);
        e->send (settings);
    }
    moved.owner.patcher.prepareToProcess (96000.0, block, false);
    for (std::size_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ (moved.eq.bands[2].biquads[k].coefficients().a0,
                   fresh.eq.bands[2].biquads[k].coefficients().a0);
        EXPECT_EQ (moved.eq.bands[2].biquads[k].coefficients().b1,
                   fresh.eq.bands[2].biquads[k].coefficients().b1);
    }
    const auto left = test::noise (4 * block, 8), right = test::noise (4 * block, 9);
    std::vector<double> a0, a1, b0, b1;
    moved.run (left, right, a0, a1);
    fresh.run (left, right, b0, b1);
    EXPECT_EQ (a0, b0);
    EXPECT_EQ (a1, b1);
    EXPECT_NE (a0, left); // the band does filter
}

} // namespace
} // namespace RNBO
