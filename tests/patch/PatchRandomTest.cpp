/*
 * Tests the random generators. xoshiroSeed fills a four-word state from a double seed, and
 * xoshiroSigned maps a word onto [-1, 1). xoshiroNext draws from one process-wide state that
 * PatchRandomTesting can reseed. The SharedRandom fixture reseeds that state and releases any
 * pinned clock after each test, since both outlive a test. The other tests check that concurrent
 * draws take each value once, that seedPatchGenerator mixes a seed, the clock and a shared draw,
 * and that SeedingScope sends draws to its own state.
 */
#include "patch/PatchRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using RNBO::XoshiroState;

struct SeedCase
{
    double seed;
    XoshiroState words;
};

// Expected words from an independent big-integer computation of the seeding rule.
const SeedCase seedCases[] = {
    {0.0, {0xE220A8397B1DCDAFull, 0xA706DD2F4D197E6Full, 0x238275BC38FCBE91ull, 0x2130748AAAC80268ull}},
    {1.0, {0x680D1CCE9CFF45E7ull, 0xE4B916C1D3F0156Eull, 0xF52F3860F3E7C307ull, 0xEAC9F60F5F626917ull}},
    // Truncation toward zero: 1000000.4 -> 1000000, -0.4 -> 0.
    {1.0000004, {0x680D1CCE9CFF45E7ull, 0xE4B916C1D3F0156Eull, 0xF52F3860F3E7C307ull, 0xEAC9F60F5F626917ull}},
    {-0.0000004,
     {0xE220A8397B1DCDAFull, 0xA706DD2F4D197E6Full, 0x238275BC38FCBE91ull, 0x2130748AAAC80268ull}},
    // -1e6 wraps to 2^64 - 1e6.
    {-1.0, {0xA095D63C0EBACCD2ull, 0xDA423217D96871C4ull, 0x7961B70D669D4C55ull, 0xD15AF3BCE8EF6A91ull}},
    // 1e19 lies above 2^63 and is taken as unsigned.
    {1e13, {0x87514662AA0BEB5Aull, 0xEFE9382762E479B1ull, 0xFCF3D5097480EF2Aull, 0x3CB35CB6350A5576ull}},
    // 2e19 lies above 2^64 and wraps.
    {2e13, {0x81D40F241D6724A3ull, 0xFC5AB1AC21503A46ull, 0x5666EBC4B3A56CB9ull, 0x124EA4251CB539AEull}},
};

TEST (XoshiroSeed, FillsTheWordsOfTheChainedSplitmixRounds)
{
    for (const auto& c : seedCases)
    {
        // Starting from nonzero words shows that seeding overwrites all four words rather than
        // mixing into them.
        XoshiroState state{1, 2, 3, 4};
        RNBO::xoshiroSeed (c.seed, state);
        EXPECT_EQ (state, c.words) << "seed " << c.seed;
    }
}

TEST (XoshiroSeed, NonFiniteSeedsActLikeZero)
{
    XoshiroState zero{};
    // zero holds the words a seed of 0 gives, and each non-finite seed must reproduce them.
    RNBO::xoshiroSeed (0.0, zero);
    for (double seed : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()})
    {
        XoshiroState state{};
        RNBO::xoshiroSeed (seed, state);
        EXPECT_EQ (state, zero) << "seed " << seed;
    }
}

class SharedRandom : public ::testing::Test
{
protected:
    // Other tests must not see a state left over by this one.
    void TearDown() override
    {
        // The clock is read before the pin is released, so a value pinned by the test still seeds
        // the shared state.
        RNBO::PatchRandomTesting::seedShared (static_cast<double> (RNBO::processorClockTicks()));
        RNBO::PatchRandomTesting::pinClock (std::nullopt);
    }
};

TEST_F (SharedRandom, DrawsTheFoldedXoshiroSequence)
{
    RNBO::PatchRandomTesting::seedShared (0.0);
    // Exact equality holds because draws from seed 0 are fixed. The first two also feed the
    // expectations in the seedPatchGenerator test below.
    EXPECT_EQ (RNBO::xoshiroNext(), 0.9740871469732197);
    EXPECT_EQ (RNBO::xoshiroNext(), 0.15304403167466352);
    EXPECT_EQ (RNBO::xoshiroNext(), 0.52662218590022);
}

TEST_F (SharedRandom, SharedDrawsMatchAnOwnGeneratorOfTheSameSeed)
{
    RNBO::PatchRandomTesting::seedShared (42.5);
    XoshiroState own{};
    RNBO::xoshiroSeed (42.5, own);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (RNBO::xoshiroNext(), std::fabs (RNBO::xoshiroSigned (RNBO::xoshiroStep (own)))) << i;
}

TEST_F (SharedRandom, ConcurrentDrawsTakeEachValueOfTheSequenceOnce)
{
    constexpr int threads = 4;
    constexpr int perThread = 250000;
    RNBO::PatchRandomTesting::seedShared (7.0);
    // One million slots, split into four separate quarters of 250000 so that no two threads write
    // the same element.
    std::vector<double> drawn (threads * perThread);
    {
        std::latch start{threads}; // all threads draw at the same time
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back (
                [&start, part = drawn.begin() + t * perThread]
                {
                    start.arrive_and_wait();
                    std::generate (part, part + perThread, RNBO::xoshiroNext);
                });
    }

    RNBO::PatchRandomTesting::seedShared (7.0);
    std::vector<double> expected (drawn.size());
    std::generate (expected.begin(), expected.end(), RNBO::xoshiroNext);

    // Sorting both sides compares them as multisets. The interleaving between threads is free, but
    // no value may be lost or drawn twice.
    std::sort (drawn.begin(), drawn.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (drawn, expected);
}

TEST_F (SharedRandom, APinnedClockIsReadBackUntilReleased)
{
    // 0xFFFFFFFF checks that the top of the 32-bit tick range reads back unchanged.
    for (std::uint32_t ticks : {0u, 12345u, 0xFFFFFFFFu})
    {
        RNBO::PatchRandomTesting::pinClock (ticks);
        EXPECT_EQ (RNBO::processorClockTicks(), ticks);
    }
    RNBO::PatchRandomTesting::pinClock (std::nullopt);
    // With the pin released, the reading comes from std::clock. It must fall between two readings
    // taken around it and truncated to 32 bits in the same way.
    const auto before = static_cast<std::uint32_t> (std::clock());
    const auto reading = RNBO::processorClockTicks();
    const auto after = static_cast<std::uint32_t> (std::clock());
    EXPECT_GE (reading, before);
    EXPECT_LE (reading, after);
}

TEST_F (SharedRandom, PatchGeneratorsAreSeededFromOffsetClockAndASharedDraw)
{
    RNBO::PatchRandomTesting::pinClock (1234);
    RNBO::PatchRandomTesting::seedShared (0.0);
    XoshiroState first{}, second{};
    RNBO::seedPatchGenerator (3.0, first);
    RNBO::seedPatchGenerator (3.0, second);

    // The shared draws from seed 0 are 0.9740871469732197 and 0.15304403167466352.
    XoshiroState expected{};
    // Each generator is seeded with its seed plus the pinned clock plus 10000 times the next
    // shared draw. For the first that is 3 + 1234 + 9740.871469732197 = 10977.871469732197.
    RNBO::xoshiroSeed (3.0 + 1234.0 + 10000.0 * 0.9740871469732197, expected);
    EXPECT_EQ (first, expected);
    // The second call takes the next shared draw: 1237 + 1530.4403167466352 = 2767.4403167466352,
    // so two equal seeds still give different generators.
    RNBO::xoshiroSeed (3.0 + 1234.0 + 10000.0 * 0.15304403167466352, expected);
    EXPECT_EQ (second, expected);
}

TEST_F (SharedRandom, TheSameHookSettingsGiveTheSameGenerators)
{
    // Pinning the clock and reseeding the shared state fix all the inputs to seeding, so running
    // this twice must reproduce both generators.
    auto seedTwo = []
    {
        RNBO::PatchRandomTesting::pinClock (99);
        RNBO::PatchRandomTesting::seedShared (5.0);
        std::array<XoshiroState, 2> states{};
        RNBO::seedPatchGenerator (0.0, states[0]);
        RNBO::seedPatchGenerator (0.0, states[1]);
        return states;
    };
    const auto run1 = seedTwo();
    const auto run2 = seedTwo();
    EXPECT_EQ (run1, run2);
    // Within one run the two generators differ, because each one takes a fresh shared draw.
    EXPECT_NE (run1[0], run1[1]);
}

TEST_F (SharedRandom, ASeedingScopeDrawsFromItsOwnStateWithTheClockAtZero)
{
    RNBO::PatchRandomTesting::seedShared (5.0);
    XoshiroState outer{}, inner{}, expectedOuter{}, expectedInner{};
    RNBO::xoshiroSeed (1.0, outer);
    RNBO::xoshiroSeed (2.0, inner);
    expectedOuter = outer;
    expectedInner = inner;
    {
        // While the scope is open, draws step outer and the clock reads 0.
        const RNBO::SeedingScope scope{outer};
        EXPECT_EQ (RNBO::processorClockTicks(), 0u);
        EXPECT_EQ (RNBO::xoshiroNext(), std::fabs (RNBO::xoshiroSigned (RNBO::xoshiroStep (expectedOuter))));
        {
            const RNBO::SeedingScope nested{inner};
            // The nested scope takes over until it closes, and then draws step outer again.
            EXPECT_EQ (RNBO::xoshiroNext(),
                       std::fabs (RNBO::xoshiroSigned (RNBO::xoshiroStep (expectedInner))));
        }
        EXPECT_EQ (RNBO::xoshiroNext(), std::fabs (RNBO::xoshiroSigned (RNBO::xoshiroStep (expectedOuter))));
        RNBO::PatchRandomTesting::pinClock (77);
        EXPECT_EQ (RNBO::processorClockTicks(), 77u); // a test's pin still wins
    }
    // The scopes step the caller's states in place, so outer and inner must match the copies that
    // were stepped alongside them.
    EXPECT_EQ (outer, expectedOuter);
    EXPECT_EQ (inner, expectedInner);
    // The shared state did not move while the scopes were open.
    RNBO::PatchRandomTesting::pinClock (std::nullopt);
    // This is the first shared draw after the reseed to 5. Matching it to a fresh reseed shows
    // that no draw inside a scope moved the shared state.
    const double next = RNBO::xoshiroNext();
    RNBO::PatchRandomTesting::seedShared (5.0);
    EXPECT_EQ (next, RNBO::xoshiroNext());
}

TEST (XoshiroSigned, MapsTheHighBitsOntoMinusOneToOne)
{
    // After the low 11 bits are dropped, the remaining 53 map linearly. 0 gives -1, the midpoint
    // 2^63 gives 0, and all ones gives 1 − eps, so 1 itself is never reached.
    EXPECT_EQ (RNBO::xoshiroSigned (0), -1.0);
    EXPECT_EQ (RNBO::xoshiroSigned (0x7FFull), -1.0); // low 11 bits are dropped
    EXPECT_EQ (RNBO::xoshiroSigned (std::uint64_t{1} << 63), 0.0);
    EXPECT_EQ (RNBO::xoshiroSigned (~std::uint64_t{0}), 1.0 - RNBO::eps);
}

} // namespace
