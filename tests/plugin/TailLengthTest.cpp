#include "plugin/TailLength.h"
#include "plugin/TailTable.inc"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Sweeps each setting over its range with the others at a few starting points: the interpolation must
// never step down where a setting lengthens the tail (a host would cut the reverb off between cells).
TEST (TailLookup, LongerDecaySizeOrPredelayOrALowerHighCutNeverShortensTheTail)
{
    struct Axis
    {
        const char* name;
        double ZK::TailSettings::*field;
        double from, to;
    };
    const Axis axes[] = {{"Decay", &ZK::TailSettings::decayPercent, 0.0, 100.0},
                         {"Size", &ZK::TailSettings::sizePercent, 0.0, 100.0},
                         {"Predelay", &ZK::TailSettings::predelayMs, 0.0, 500.0},
                         {"High cut", &ZK::TailSettings::highcutHz, 20000.0, 500.0}};
    const ZK::TailSettings starts[] = {
        {}, {10.0, 90.0, -50.0, 800.0, 0.0, 0.0}, {95.0, 5.0, 50.0, 20000.0, 1.0, 100.0}};
    for (const auto& axis : axes)
        for (const auto& start : starts)
        {
            auto s = start;
            double previousTable = 0.0, previousReported = 0.0;
            for (int step = 0; step <= 200; ++step)
            {
                s.*axis.field = axis.from + (axis.to - axis.from) * step / 200.0;
                const double table = ZK::tableTailSeconds (s), reported = ZK::reportedTailSeconds (s);
                ASSERT_GE (table, previousTable) << axis.name << " at " << s.*axis.field;
                ASSERT_GE (reported, previousReported) << axis.name << " at " << s.*axis.field;
                previousTable = table;
                previousReported = reported;
            }
        }
}

// What a host reads: whole seconds, at least the table's figure plus the predelay, finite and positive
// even for settings outside the parameters' ranges or not numbers at all.
TEST (TailLookup, ReportsWholeSecondsCoveringTheTableAndThePredelay)
{
    const ZK::TailSettings cases[] = {
        {},
        {0.0, 0.0, -50.0, 20000.0, 1.0, 0.0},
        {100.0, 100.0, 50.0, 500.0, 0.0, 500.0},
        {-20.0, 140.0, 90.0, 10.0, 3.0, 900.0}, // out of range: clamped
        {std::nan (""), std::nan (""), std::nan (""), std::nan (""), std::nan (""), std::nan ("")},
        {62.5, 37.5, 12.0, 1234.0, 1.0, 123.0},
    };
    for (const auto& s : cases)
    {
        const double reported = ZK::reportedTailSeconds (s);
        const double predelay =
            std::isnan (s.predelayMs) ? 0.0 : std::clamp (s.predelayMs, 0.0, 500.0) / 1000.0;
        EXPECT_TRUE (std::isfinite (reported)) << s.decayPercent;
        EXPECT_EQ (reported, std::ceil (reported)) << s.decayPercent;
        EXPECT_GE (reported, ZK::tableTailSeconds (s) + predelay) << s.decayPercent;
        EXPECT_GT (ZK::tableTailSeconds (s), 0.0) << s.decayPercent;
    }
}

// High cut shapes the tail about evenly per octave, so its axis is read in octaves: a setting halfway in
// octaves between two rows of the table (their geometric middle) lands halfway between the rows' figures.
// The other settings sit on rows of their own, so only High cut is interpolated.
TEST (TailLookup, HighCutBetweenTwoRowsIsReadInOctaves)
{
    const auto& rows = ZK::tail_table::highcut;
    int differing = 0;
    for (const double decay : {50.0, 80.0, 95.0, 100.0})
        for (const double size : {0.0, 50.0, 100.0})
            for (const double style : ZK::tail_table::style)
                for (const double mod : ZK::tail_table::mod)
                    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
                    {
                        ZK::TailSettings s{decay, size, style, rows[i], mod, 0.0};
                        const double low = ZK::tableTailSeconds (s);
                        s.highcutHz = rows[i + 1];
                        const double high = ZK::tableTailSeconds (s);
                        s.highcutHz = std::sqrt (rows[i] * rows[i + 1]);
                        EXPECT_NEAR (ZK::tableTailSeconds (s), 0.5 * (low + high), 1.0e-9 * high)
                            << "decay " << decay << " size " << size << " style " << style << " mod " << mod
                            << " at " << s.highcutHz << " Hz";
                        differing += std::abs (high - low) > 0.05 * high ? 1 : 0;
                    }
    EXPECT_GT (differing, 10) << "rows far enough apart for the middle to tell how the axis is read";
}

} // namespace
