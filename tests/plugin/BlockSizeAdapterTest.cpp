#include "plugin/BlockSizeAdapter.h"
#include "plugin/Latency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

namespace
{

// Stands in for the patch. Identity: output c is input c % 2 (halved on the wet outputs 2 and 3, so a
// mix-up of channels shows). Counter: every output sample is the running count of samples the core has
// processed, so a lost, repeated or reordered core block shows.
struct FakeCore
{
    enum class Mode
    {
        identity,
        counter
    };

    Mode mode = Mode::identity;
    int prepareCalls = 0;
    double preparedRate = 0.0;
    std::size_t preparedBlock = 0;
    int calls = 0;
    int wrongSizes = 0; // blocks empty or longer than prepared
    int shortCalls = 0; // blocks shorter than prepared
    float loudestInput = 0.0f;
    float counter = 0.0f;
    int callsKeepingDenormals = 0; // calls during which a denormal result was not flushed to zero

    void prepareToProcess (double rate, std::size_t maxBlock, bool)
    {
        ++prepareCalls;
        preparedRate = rate;
        preparedBlock = maxBlock;
    }

    void process (const float* const* in, std::size_t numIn, float* const* out, std::size_t numOut,
                  std::size_t n)
    {
        ++calls;
        if (producesDenormals())
            ++callsKeepingDenormals;
        if (n == 0 || n > preparedBlock)
            ++wrongSizes;
        if (n < preparedBlock)
            ++shortCalls;
        for (std::size_t c = 0; c < numIn; ++c)
            for (std::size_t i = 0; i < n; ++i)
                loudestInput = std::max (loudestInput, std::abs (in[c][i]));

        for (std::size_t i = 0; i < n; ++i)
        {
            float frame[4];
            for (std::size_t c = 0; c < 4; ++c)
                frame[c] = mode == Mode::counter ? counter + 1.0f : in[c % 2][i] * (c < 2 ? 1.0f : 0.5f);
            counter += 1.0f;
            for (std::size_t c = 0; c < std::min<std::size_t> (numOut, 4); ++c)
                out[c][i] = frame[c];
        }
    }

    // A block of silence nobody hears: the counter moves on as process would move it.
    int rests = 0;
    void rest (std::size_t n)
    {
        ++rests;
        if (n == 0 || n > preparedBlock)
            ++wrongSizes;
        counter += static_cast<float> (n);
    }

    // Half the smallest normal float: a denormal unless the floating-point mode flushes it.
    static bool producesDenormals()
    {
        volatile float smallest = std::numeric_limits<float>::min();
        return smallest * 0.5f != 0.0f;
    }
};

using Adapter = ZK::BasicBlockSizeAdapter<FakeCore>;

// Runs a block sequence through the adapter the way the processor does (in place on a 4-channel work
// buffer) and keeps the whole input and output streams.
struct Run
{
    std::vector<float> in[2], out[4];
};

Run runBlocks (Adapter& adapter, const std::vector<int>& sizes, std::mt19937& rng)
{
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    Run run;
    juce::AudioBuffer<float> work (4, std::max (1, *std::max_element (sizes.begin(), sizes.end())));
    for (int n : sizes)
    {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                work.setSample (c, i, c < 2 ? sample (rng) : 7.0f);
        for (int c = 0; c < 2; ++c)
            run.in[c].insert (run.in[c].end(), work.getReadPointer (c), work.getReadPointer (c) + n);
        adapter.process (work.getArrayOfWritePointers(), 4, work.getArrayOfWritePointers(), 4, n);
        for (int c = 0; c < 4; ++c)
            run.out[c].insert (run.out[c].end(), work.getReadPointer (c), work.getReadPointer (c) + n);
    }
    return run;
}

struct Setting
{
    double rate;
    int hostBlock;
};

const Setting settings[] = {{44100.0, 441}, {48000.0, 480}, {48000.0, 512}, {44100.0, 300},
                            {96000.0, 1},   {96000.0, 512}, {44100.0, 512}, {96000.0, 441}};

std::vector<int> randomSizes (int hostBlock, int total, std::mt19937& rng)
{
    std::uniform_int_distribution<int> size (0, hostBlock);
    std::vector<int> sizes;
    for (int sum = 0; sum < total;)
    {
        sizes.push_back (size (rng));
        sum += sizes.back();
    }
    return sizes;
}

// Every output sample is the core's output for the input sample `delay` earlier, and zeros while the
// delay fills.
void expectDelayedByConstant (const Run& run, int delay)
{
    const auto total = static_cast<int> (run.out[0].size());
    for (int t = 0; t < total; ++t)
        for (int c = 0; c < 4; ++c)
        {
            const float expected = t < delay ? 0.0f : run.in[c % 2][(size_t)(t - delay)] * (c < 2 ? 1.0f : 0.5f);
            ASSERT_EQ (run.out[c][(size_t)t], expected) << "channel " << c << " sample " << t;
        }
}

class BlockSizeAdapterTest : public ::testing::TestWithParam<Setting>
{
protected:
    FakeCore core;
    Adapter adapter;
    std::mt19937 rng{20240613u};

    void SetUp() override
    {
        adapter.setCore (&core);
        adapter.prepare (GetParam().rate, GetParam().hostBlock);
        core.calls = 0;
        core.counter = 0.0f;
    }
};

TEST_P (BlockSizeAdapterTest, RandomBlocksComeOutDelayedByOneConstantWithNothingLostOrRepeated)
{
    const auto sizes = randomSizes (GetParam().hostBlock, 6 * static_cast<int> (core.preparedBlock) + 3000, rng);
    const auto run = runBlocks (adapter, sizes, rng);

    const int delay = Adapter::delayForHostBlock (GetParam().hostBlock);
    EXPECT_EQ (adapter.getDelaySamples(), delay);
    expectDelayedByConstant (run, delay);
    EXPECT_EQ (core.wrongSizes, 0);
}

TEST_P (BlockSizeAdapterTest, CounterCoreIsCalledOnceForEveryFullBlockInOrder)
{
    core.mode = FakeCore::Mode::counter;
    const auto sizes = randomSizes (GetParam().hostBlock, 5 * static_cast<int> (core.preparedBlock) + 2000, rng);
    const auto run = runBlocks (adapter, sizes, rng);

    const int n = static_cast<int> (core.preparedBlock);
    const auto total = static_cast<int> (run.out[0].size());
    const int delay = adapter.getDelaySamples();
    for (int t = 0; t < total; ++t)
        ASSERT_EQ (run.out[0][(size_t)t], t < delay ? 0.0f : float (t - delay + 1)) << "sample " << t;
    // Directly, one call for each host block that has samples; buffered, one for every completed FIFO.
    const auto nonEmpty = static_cast<int> (sizes.size() - size_t (std::count (sizes.begin(), sizes.end(), 0)));
    EXPECT_EQ (core.calls, delay == 0 ? nonEmpty : total / n);
    EXPECT_EQ (core.wrongSizes, 0);
    if (delay != 0)
        EXPECT_EQ (core.shortCalls, 0);
}

// A rest runs the core's rest on the very blocks process would have run it on, so the core's time goes on
// alike: after a rest the counter core's output is where it would be had the silence been processed,
// once the samples the rest left unwritten (zeros: the core's rested output) have been handed out.
TEST_P (BlockSizeAdapterTest, ARestMovesTheCoreOnByTheBlocksProcessWouldHaveRun)
{
    core.mode = FakeCore::Mode::counter;
    const int hostBlock = GetParam().hostBlock, n = static_cast<int> (core.preparedBlock), delay = adapter.getDelaySamples();
    int resumed = 0;
    for (const int size : randomSizes (hostBlock, 2 * n + 500, rng))
    {
        runBlocks (adapter, {size}, rng);
        resumed += size;
    }
    for (const int size : randomSizes (hostBlock, 3 * n + 700, rng))
    {
        adapter.rest (size);
        resumed += size;
    }
    const auto run = runBlocks (adapter, randomSizes (hostBlock, 3 * n + 300, rng), rng);

    for (std::size_t k = 0; k < run.out[0].size(); ++k)
    {
        const auto expected = static_cast<float> (resumed + static_cast<int> (k) - delay + 1);
        const float out = run.out[0][k];
        if (static_cast<int> (k) < n - 1)
            ASSERT_TRUE (out == expected || out == 0.0f) << "sample " << k << " after the rest: " << out;
        else
            ASSERT_EQ (out, expected) << "sample " << k << " after the rest";
    }
    EXPECT_GT (core.rests, 0);
    EXPECT_EQ (core.wrongSizes, 0);
}

TEST_P (BlockSizeAdapterTest, RegularHostBlocksNeedNoDelayOnlyWhenTheyAreAPowerOfTwo)
{
    const int hostBlock = GetParam().hostBlock;
    const std::vector<int> sizes (size_t (8 * static_cast<int> (core.preparedBlock) / hostBlock + 5), hostBlock);
    const auto run = runBlocks (adapter, sizes, rng);

    const int delay = Adapter::delayForHostBlock (hostBlock);
    EXPECT_EQ (adapter.getDelaySamples(), delay);
    expectDelayedByConstant (run, delay);
}

INSTANTIATE_TEST_SUITE_P (Settings, BlockSizeAdapterTest, ::testing::ValuesIn (settings),
                          [] (const auto& info) {
                              return std::to_string (int (info.param.rate)) + "Hz_" +
                                     std::to_string (info.param.hostBlock);
                          });

// Short host blocks among full ones go straight to the core, which takes any size up to its own: no
// delay, before or after them.
TEST (BlockSizeAdapter, AShortBlockAmongFullOnesKeepsTheDirectWayWithoutDelay)
{
    FakeCore core;
    Adapter adapter;
    adapter.setCore (&core);
    adapter.prepare (48000.0, 512);
    core.calls = core.shortCalls = 0;
    std::mt19937 rng (7u);

    const auto run = runBlocks (adapter, {512, 512, 100, 512, 512, 1, 512, 512}, rng);
    EXPECT_EQ (adapter.getDelaySamples(), 0);
    expectDelayedByConstant (run, 0);
    EXPECT_EQ (core.calls, 8);
    EXPECT_EQ (core.shortCalls, 2);
}

// The processor slices a host's blocks to the prepared size; a longer one that still reaches the direct
// way comes out silent without running the core (which could not take it), and the next block of the
// prepared size runs on from where the core was.
TEST (BlockSizeAdapter, AHostBlockLongerThanPreparedComesOutSilentOnTheDirectWay)
{
    FakeCore core;
    Adapter adapter;
    adapter.setCore (&core);
    adapter.prepare (48000.0, 256);
    core.calls = 0;
    core.counter = 0.0f;
    core.mode = FakeCore::Mode::counter;
    juce::AudioBuffer<float> work (4, 1000);
    for (int c = 0; c < 4; ++c)
        for (int t = 0; t < 1000; ++t)
            work.setSample (c, t, 0.25f);
    adapter.process (work.getArrayOfWritePointers(), 4, work.getArrayOfWritePointers(), 4, 1000);
    EXPECT_EQ (core.calls, 0);
    for (int t = 0; t < 1000; ++t)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ (work.getSample (c, t), 0.0f) << "channel " << c << " sample " << t;

    adapter.process (work.getArrayOfWritePointers(), 4, work.getArrayOfWritePointers(), 4, 256);
    EXPECT_EQ (core.calls, 1);
    EXPECT_EQ (core.wrongSizes, 0);
    for (int t = 0; t < 256; ++t)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ (work.getSample (c, t), float (t + 1)) << "channel " << c << " sample " << t;
}

TEST (BlockSizeAdapter, PrimesWithAboutOneSecondOfSilenceOnlyWhenPreparedAfresh)
{
    struct Case
    {
        double rate;
        int hostBlock;
        int coreCalls; // host blocks of silence: ceil (rate / hostBlock), gathered into N-sample core blocks
    };
    const Case cases[] = {
        {48000.0, 480, 100 * 480 / 512}, // 100 host blocks
        {48000.0, 512, 94},              // 93.75 rounded up, all on the direct way
        {44100.0, 441, 100 * 441 / 512}, // 100 host blocks
        {96000.0, 1, 96000},
        {0.0, 512, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostBlock);
        FakeCore core;
        Adapter adapter;
        adapter.setCore (&core);
        core.mode = FakeCore::Mode::counter;
        EXPECT_TRUE (adapter.prepare (c.rate, c.hostBlock));
        EXPECT_EQ (core.calls, c.coreCalls);
        EXPECT_EQ (core.loudestInput, 0.0f);
        EXPECT_EQ (core.prepareCalls, 1);
        EXPECT_EQ (core.preparedBlock, (size_t)ZK::nextPowerOfTwoBlock (c.hostBlock));

        // Same rate and size again: nothing is prepared or primed.
        EXPECT_FALSE (adapter.prepare (c.rate, c.hostBlock));
        EXPECT_EQ (core.calls, c.coreCalls);
        EXPECT_EQ (core.prepareCalls, 1);
    }
}

// The priming runs the core as processBlock does, with denormals flushed: what a prepare keeps of the last
// sound would otherwise decay through the second of silence into denormals and slow it several times over.
// The caller's floating-point mode comes back afterwards.
TEST (BlockSizeAdapter, PrimesWithDenormalsFlushedAndRestoresTheCallersMode)
{
    ASSERT_TRUE (FakeCore::producesDenormals()) << "the test needs to start with denormals kept";
    FakeCore core;
    Adapter adapter;
    adapter.setCore (&core);
    adapter.prepare (48000.0, 480);
    adapter.prepare (44100.0, 512);
    EXPECT_GT (core.calls, 0);
    EXPECT_EQ (core.callsKeepingDenormals, 0);
    EXPECT_TRUE (FakeCore::producesDenormals());
}

TEST (BlockSizeAdapter, ARateChangeAlonePreparesAndPrimesAgainAndStartsFromEmptyFifos)
{
    FakeCore core;
    Adapter adapter;
    adapter.setCore (&core);
    core.mode = FakeCore::Mode::counter;
    adapter.prepare (48000.0, 480);
    EXPECT_TRUE (adapter.prepare (44100.0, 480));
    EXPECT_EQ (core.prepareCalls, 2);
    EXPECT_EQ (core.preparedRate, 44100.0);
    EXPECT_EQ (core.calls, 93 + 92 * 480 / 512); // ceil (44100 / 480) = 92 host blocks

    // Nothing of the priming leaks out: the first N - 1 samples are the delay's zeros.
    std::mt19937 rng (1u);
    core.counter = 0.0f;
    const auto run = runBlocks (adapter, {480, 480}, rng);
    for (int t = 0; t < 960; ++t)
        ASSERT_EQ (run.out[0][(size_t)t], t < 511 ? 0.0f : float (t - 510));
}

TEST (BlockSizeAdapter, DoesNothingWithoutCoreOrSamplesOrPreparation)
{
    FakeCore core;
    Adapter adapter;
    juce::AudioBuffer<float> work (4, 64);
    work.clear();
    work.setSample (0, 3, 0.25f);

    adapter.process (work.getArrayOfWritePointers(), 4, work.getArrayOfWritePointers(), 4, 64);
    adapter.prepare (48000.0, 64);
    adapter.process (work.getArrayOfWritePointers(), 4, work.getArrayOfWritePointers(), 4, 64);
    adapter.setCore (&core);
    adapter.process (work.getArrayOfWritePointers(), 4, work.getArrayOfWritePointers(), 4, 0);

    EXPECT_EQ (core.calls, 0);
    EXPECT_EQ (work.getSample (0, 3), 0.25f);
    EXPECT_EQ (adapter.getDelaySamples(), 0);
}

TEST (BlockSizeAdapter, MonoInputFeedsZerosToTheSecondCoreInput)
{
    FakeCore core;
    Adapter adapter;
    adapter.setCore (&core);
    adapter.prepare (48000.0, 3);
    std::vector<float> left (3, 0.5f), outputs[4];
    float* outs[4];
    for (int c = 0; c < 4; ++c)
    {
        outputs[c].assign (3, 9.0f);
        outs[c] = outputs[c].data();
    }
    const float* ins[] = {left.data()};
    for (int k = 0; k < 3; ++k)
        adapter.process (ins, 1, outs, 4, 3);
    EXPECT_EQ (outputs[0], std::vector<float> (3, 0.5f));
    EXPECT_EQ (outputs[1], std::vector<float> (3, 0.0f));
    EXPECT_EQ (outputs[2], std::vector<float> (3, 0.25f));
}

TEST (Latency, PatchLatencyFollowsRateAndHostBlock)
{
    struct Case
    {
        double rate;
        int hostBlock;
        int patch, total; // total adds the adapter's delay
    };
    const Case cases[] = {
        {48000.0, 512, 443, 443},
        {44100.0, 512, 439, 439},
        {96000.0, 512, 487, 487},
        {48000.0, 480, 427, 938},
        {44100.0, 441, 404, 915},
        {96000.0, 300, 381, 892},
        {48000.0, 1, 187, 187},
        {96000.0, 1024, 743, 743},
        {88200.0, 256, 352, 352},
        // The one-sample correction belongs to 96000 Hz alone (truncated), not to the rates above it.
        {192000.0, 512, 578, 578},
        {88200.0, 512, 480, 480},
        {96000.5, 512, 487, 487},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        SCOPED_TRACE (c.hostBlock);
        EXPECT_EQ (ZK::computeLatencySamples (c.rate, c.hostBlock), c.patch);
        EXPECT_EQ (c.patch + Adapter::delayForHostBlock (c.hostBlock), c.total);
    }
}

} // namespace
