/*
 * Checks BypassRouter and FadeSwitch by feeding ramps whose values identify their source. The
 * router takes six inputs to twelve outputs: source k goes to output 2k for choice 1, to output 2k
 * + 1 for choice 2, and to neither otherwise. FadeSwitch stays silent until choice 1 and switches
 * at full gain with no fade.
 */
#include "patch/core/GatedSwitchBank.h"
#include "tests/patch/core/UnitRunner.h"

#include <gtest/gtest.h>

#include <vector>

namespace RNBO
{
namespace
{
using test::runUnit;
using test::Signal;

// Offsets of 1000·(k + 1) keep 100-sample ramps from overlapping, so any misrouted sample is
// caught.
Signal ramp (std::size_t length, double offset)
{
    Signal s (length);
    for (std::size_t i = 0; i < length; ++i)
        s[i] = offset + static_cast<double> (i);
    return s;
}

TEST (BypassRouter, ChoiceOneFeedsTheBinauralChildAndTwoGoesAroundIt)
{
    struct Case
    {
        double choice;
        bool first, second;
    };
    // Choices 0 and 3 fall outside 1 and 2, so all twelve outputs must be silent.
    for (const auto& c :
         {Case{1.0, true, false}, Case{2.0, false, true}, Case{0.0, false, false}, Case{3.0, false, false}})
    {
        BypassRouter router ("ZUB-bypass");
        test::prepareUnit (router, 48000.0);
        router.setChoice (c.choice);
        std::vector<Signal> in;
        for (int k = 0; k < 6; ++k)
            in.push_back (ramp (100, 1000.0 * (k + 1)));
        const auto out = runUnit (router, in, 12);
        for (std::size_t k = 0; k < 6; ++k)
        {
            EXPECT_EQ (out[2 * k], c.first ? in[k] : Signal (100, 0.0))
                << "choice " << c.choice << ", source " << k;
            EXPECT_EQ (out[2 * k + 1], c.second ? in[k] : Signal (100, 0.0))
                << "choice " << c.choice << ", source " << k;
        }
    }
}

TEST (FadeSwitch, IsSilentUntilChosenAndSwitchesWithoutAFade)
{
    FadeSwitch fade ("p_obj-120");
    test::prepareUnit (fade, 48000.0);
    const Signal in = ramp (64, 1.0);
    EXPECT_EQ (runUnit (fade, {in}, 1)[0], Signal (64, 0.0));
    fade.setChoice (1.0);
    EXPECT_EQ (runUnit (fade, {in}, 1)[0], in);
    fade.setChoice (0.0);
    EXPECT_EQ (runUnit (fade, {in}, 1)[0], Signal (64, 0.0));
    fade.setChoice (1.0);
    // The first sample after switching back on must already equal the input, so no fade-in is
    // applied.
    EXPECT_EQ (runUnit (fade, {in}, 1)[0][0], in[0]) << "full gain on the first sample back";
}

} // namespace
} // namespace RNBO
