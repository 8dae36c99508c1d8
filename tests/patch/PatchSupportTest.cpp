/*
 * Checks the patch support helpers against fixed tables: half-away-from-zero rounding (including
 * NaN and a bit-level edge near 0.5), raising to a power of two with its 0 and overflow ends, and
 * console printing captured from standard output. The static assertion makes the build fail if
 * makeTopPatcher's type stops matching PatcherFactoryFunctionPtr.
 */
#include "patch/PatchSupport.h"
#include "patch/TopPatcherFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace
{

// The factory must fit the runtime's factory pointer as it is.
static_assert (std::is_same_v<decltype (&RNBO::makeTopPatcher), RNBO::PatcherFactoryFunctionPtr>);

TEST (RoundHalfAwayFromZero, RoundsHalvesAwayFromZero)
{
    struct Case
    {
        double in, out;
    };
    const Case cases[] = {
        {0.5, 1.0},
        {1.5, 2.0},
        {2.5, 3.0},
        {-0.5, -1.0},
        {-1.5, -2.0},
        {-2.5, -3.0},
        {2.4999, 2.0},
        {0.49, 0.0},
        {-0.49, -0.0},
        {-2.5001, -3.0},
        {7.0, 7.0},
        {-7.0, -7.0},
        {0.0, 0.0},
        {1e300, 1e300},
        // Just below 0.5, ceil(x) - x rounds to exactly 0.5, so the rule rounds up: the patch's
        // timing depends on this bit-level result.
        {0.49999999999999994, 1.0},
        {-0.49999999999999994, -1.0},
    };
    // Each case streams its input on failure, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ (RNBO::roundHalfAwayFromZero (c.in), c.out) << c.in;
}

TEST (RoundHalfAwayFromZero, KeepsNaN)
{
    EXPECT_TRUE (std::isnan (RNBO::roundHalfAwayFromZero (std::numeric_limits<double>::quiet_NaN())));
}

TEST (NextPowerOfTwo, RaisesToThePowerNotBelow)
{
    struct Case
    {
        std::uint64_t in, out;
    };
    // 0 stays 0, and 76800 lies between 65536 and 131072, so it rises to 131072; one past 2^63 has
    // no 64-bit power above it, and the expected result is then 0.
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 4},
        {4096, 4096},
        {4097, 8192},
        {76800, 131072},
        {std::uint64_t{1} << 63, std::uint64_t{1} << 63},
        {(std::uint64_t{1} << 63) + 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (RNBO::nextPowerOfTwo (c.in), c.out) << c.in;
}

TEST (ConsolePrint, WritesTheTextAndALineFeed)
{
    ::testing::internal::CaptureStdout();
    RNBO::consolePrint ("list index out of range");
    // A null pointer prints nothing but the line feed, which is the second newline in the expected
    // text.
    RNBO::consolePrint (nullptr);
    // The flush comes before the capture is read, so buffered output is included.
    std::fflush (stdout);
    EXPECT_EQ (::testing::internal::GetCapturedStdout(), "list index out of range\n\n");
}

} // namespace
