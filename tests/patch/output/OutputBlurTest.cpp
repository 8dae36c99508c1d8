#include "patch/output/OutputBlur.h"
#include "patch/objects/MessageTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace RNBO
{
namespace
{
// At 50 kHz every stage delay of the blur is a whole number of samples: 5.5 ms = 275, 4.5 ms = 225,
// 4.76 ms = 238, and the fixed 4.58 ms = 229 and 3.58 ms = 179.
constexpr double rate = 50000.0;

struct Blur
{
    OutputBlurDiffuser blur;
    std::vector<double> out0, out1;

    Blur()
    {
        blur.initialize();
        blur.setUp();
        blur.prepareToProcess (rate, 512, false);
        // Rates of 0 hold every oscillator at phase 0; the low-passes are opened wide.
        for (const char* box : {"OUT/EXT/Blur~/number_obj-35", "OUT/EXT/Blur~/number_obj-57",
                                "OUT/EXT/Blur~/number_obj-67", "OUT/EXT/Blur~/number_obj-75"})
            blur.onNumberMessage (tags::valin, tagHash (box), 0.0, 0.0);
        blur.setLowpassFrequencies12 (1.0e9);
        blur.setLowpassFrequencies43 (1.0e9);
    }
    void run (const std::vector<double>& in0, const std::vector<double>& in1)
    {
        out0.assign (in0.size(), 0.0);
        out1.assign (in0.size(), 0.0);
        const double* in[2] = {in0.data(), in1.data()};
        double* out[2] = {out0.data(), out1.data()};
        blur.process (in, 2, out, 2, static_cast<Index> (in0.size()));
    }
};

// The samples from 1 to below `to` where the response is not negligible.
std::set<std::size_t> echoes (const std::vector<double>& v, std::size_t to)
{
    std::set<std::size_t> at;
    for (std::size_t i = 1; i < to; ++i)
        if (std::fabs (v[i]) > 1e-3)
            at.insert (i);
    return at;
}

TEST (OutputBlur, AtPhaseZeroTheMovingStagesDelay5p5And4p5And4p76Ms)
{
    std::vector<double> impulse (512, 0.0), silence (512, 0.0);
    impulse[0] = 1.0;
    {
        Blur b;
        b.run (impulse, silence);
        // Left chain: stages 12 (5.5 ms) and 11 (4.5 ms); into the right output also 14 (4.76) and 13.
        EXPECT_EQ (echoes (b.out0, 300), (std::set<std::size_t>{225, 275}));
        EXPECT_EQ (echoes (b.out1, 250), (std::set<std::size_t>{225, 229, 238}));
    }
    {
        Blur b;
        b.run (silence, impulse);
        // Right chain: stages 16 (5.5 ms) and 15 (4.5 ms); into the left output also 18 (4.76) and 17.
        EXPECT_EQ (echoes (b.out1, 300), (std::set<std::size_t>{225, 275}));
        EXPECT_EQ (echoes (b.out0, 240), (std::set<std::size_t>{179, 225, 238}));
    }
}

TEST (OutputBlur, TheStartUpBangStartsTheRateClockWhoseTicksDrawRatesUpTo0p1Hz)
{
    OutputBlurDiffuser blur;
    blur.initialize();
    blur.setUp();
    blur.prepareToProcess (44100.0, 64, false);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (blur.oscillatorFrequency (k), 1.0);
    blur.onBangMessage (tags::startupbang, tagHash ("OUT/EXT/Blur~/loadbang_obj-47"), 0.0);
    blur.processClockEvent (0.0, OutputBlurDiffuser::rateClockId, false, 0.0);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_GE (blur.oscillatorFrequency (k), 0.0) << k;
        EXPECT_LE (blur.oscillatorFrequency (k), 0.1) << k;
    }
}

} // namespace
} // namespace RNBO
