#include "ImpulseDecay.h"
#include "plugin/TailLength.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{

struct TailCase
{
    ZK::TailSettings settings;
    const char* what;
};

void PrintTo (const TailCase& c, std::ostream* os)
{
    *os << c.what;
}

twv_tail::Settings hostSettings (const ZK::TailSettings& s)
{
    return {{"Decay", s.decayPercent},    {"Size_Std", s.sizePercent}, {"Style_Std", s.style},
            {"Highcut_Std", s.highcutHz}, {"Mod_Std", s.mod},          {"Predelay_Std", s.predelayMs}};
}

class ReportedTail : public ::testing::TestWithParam<TailCase>
{
};

// The committed table goes stale when the sound path changes: the tail reported between its cells must
// still cover a fresh render through the whole plug-in, with another random seed than the table's, and
// ask a host for no more than twice it.
TEST_P (ReportedTail, CoversAFreshRenderBetweenTheTablesCellsAndAtMostDoublesIt)
{
    const auto& s = GetParam().settings;
    const auto measured = twv_tail::measureImpulseDecay (hostSettings (s), 48000.0, 7.0);
    const double reported = ZK::reportedTailSeconds (s);
    EXPECT_GE (reported, measured.seconds);
    EXPECT_LE (reported, 2.0 * measured.seconds);
}

// Off the grid on every axis, where each setting lengthens the tail most: a low high cut, no modulation,
// a bright style, and the predelay on top.
INSTANTIATE_TEST_SUITE_P (
    OffGrid, ReportedTail,
    ::testing::Values (TailCase{{33.0, 62.0, 20.0, 20000.0, 1.0, 0.0}, "mid decay, default tone"},
                       TailCase{{77.0, 40.0, 35.0, 700.0, 0.0, 250.0},
                                "low high cut, no modulation, predelay"},
                       TailCase{{88.0, 90.0, -30.0, 3000.0, 1.0, 0.0}, "long and dark"}));

} // namespace
