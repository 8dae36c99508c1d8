#include "zub/HrirEngine.hpp"
#include "zub/HrirSets.h"

#include "castor_test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <ranges>
#include <string>
#include <vector>

namespace
{

constexpr int Q = 64;
constexpr int taps = 16;
constexpr const char* pattern = zub::hrirSets::resourcePattern;

std::string setName (int rate)
{
    return zub::hrirSets::resourceName (rate);
}

// A set of two measured directions, to the left (azimuth 90, elevation 0) and straight up, with random
// taps: the top row of the direction grid goes up, every other cell to the left.
struct TestSet
{
    enum Direction
    {
        left = 0,
        up = 1
    };
    enum Ear
    {
        leftEar,
        rightEar
    };

    int rate;
    int length;
    std::vector<float> ears[2]; // per ear: direction by direction, `length` taps each

    TestSet (int sampleRate, int tapCount, unsigned seed) : rate (sampleRate), length (tapCount)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (auto& ear : ears)
            for (int k = 0; k < 2 * length; ++k)
                ear.push_back (uniform (random));
    }

    std::string bytes() const
    {
        std::vector<std::int32_t> table (castor::gridCells, left);
        std::fill (table.end() - castor::gridAzimuths, table.end(), up);
        const auto halfPi = static_cast<float> (std::numbers::pi / 2);
        return hrirSetBytes ({rate, 2, length, static_cast<std::int32_t> (castor::gridCells)}, {halfPi, 0.0f},
                             {0.0f, halfPi}, ears[0], ears[1], table);
    }

    // The taps as the reader leaves them: each ear scaled to a peak of 0.9.
    std::vector<double> response (Direction d, Ear e) const
    {
        float peak = 0.0f;
        for (float v : ears[e])
            peak = std::max (peak, std::abs (v));
        const auto scale = static_cast<float> (0.9 / peak);
        std::vector<double> h;
        for (int k = 0; k < length; ++k)
            h.push_back (ears[e][static_cast<std::size_t> (d * length + k)] * scale);
        return h;
    }
};

// The resources the engine under test finds, and the names it asked for.
std::map<std::string, std::string> resources;
std::vector<std::string> lookups;

const char* findResource (const char* name, int& size)
{
    lookups.emplace_back (name);
    const auto it = resources.find (name);
    size = it == resources.end() ? 0 : static_cast<int> (it->second.size());
    return it == resources.end() ? nullptr : it->second.data();
}

// Engine, signals and blocks for up to six sources.
class EngineRig
{
public:
    static constexpr std::size_t channels = 6;

    EngineRig() : engine ({6, 3}, &findResource)
    {
        resources = {{setName (44100), sets[0].bytes()}, {setName (48000), sets[1].bytes()}};
        lookups.clear();
        for (auto& in : inputs)
            in.assign (Q, 0.0);
        for (auto& out : outputs)
            out.assign (Q, 7.0); // anything the engine does not write stays 7
    }

    void prepare (double rate, int blockSize = Q) { engine.prepare (rate, blockSize, {pattern}); }

    // Renders `blocks` blocks of the signals in `source` (one per input, the rest silent) and returns
    // the whole output of each channel.
    std::array<std::vector<double>, channels> render (const std::vector<std::vector<double>>& source,
                                                      int blocks,
                                                      const std::function<void (int)>& beforeBlock = {})
    {
        std::array<std::vector<double>, channels> whole;
        for (int b = 0; b < blocks; ++b)
        {
            if (beforeBlock)
                beforeBlock (b);
            for (std::size_t i = 0; i < channels; ++i)
                for (int k = 0; k < Q; ++k)
                    inputs[i][static_cast<std::size_t> (k)] =
                        i < source.size() && !source[i].empty()
                            ? source[i][static_cast<std::size_t> (b * Q + k)]
                            : 0.0;
            EXPECT_TRUE (process());
            for (std::size_t j = 0; j < channels; ++j)
                whole[j].insert (whole[j].end(), outputs[j].begin(), outputs[j].end());
        }
        return whole;
    }

    bool process()
    {
        std::array<const double*, channels> in;
        std::array<double*, channels> out;
        for (std::size_t i = 0; i < channels; ++i)
        {
            in[i] = inputs[i].data();
            out[i] = outputs[i].data();
        }
        return engine.process (in.data(), channels, out.data(), channels);
    }

    void oneSource (float azimuth, float elevation)
    {
        const float az[] = {azimuth}, el[] = {elevation};
        engine.setSources (az, el);
    }

    static std::vector<double> noise (int samples, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> uniform (-0.5, 0.5);
        std::vector<double> x;
        for (int n = 0; n < samples; ++n)
            x.push_back (uniform (random));
        return x;
    }

    // (44100 / rate) * sum over k of 0.5 x[n - delay - k] h[k].
    static std::vector<double> convolved (const std::vector<double>& x, const std::vector<double>& h,
                                          int rate, std::size_t delay = Q / 2)
    {
        std::vector<double> y (x.size(), 0.0);
        for (std::size_t n = delay; n < x.size(); ++n)
            for (std::size_t k = 0; k < h.size() && k <= n - delay; ++k)
                y[n] += 44100.0 / rate * 0.5 * x[n - delay - k] * h[k];
        return y;
    }

    static void expectNear (const std::vector<double>& actual, const std::vector<double>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (std::size_t n = 0; n < actual.size(); ++n)
            ASSERT_NEAR (actual[n], expected[n], 1e-6) << "at sample " << n;
    }

    const std::array<TestSet, 2> sets{TestSet (44100, taps, 1), TestSet (48000, taps + 4, 2)};
    zub::HrirEngine engine;
    std::array<std::vector<double>, channels> inputs, outputs;
};

class HrirEngineTest : public testing::Test, protected EngineRig
{
};

struct DirectionCase
{
    const char* what;
    float azimuth, elevation;
    TestSet::Direction direction;
    bool earsExchanged;
};

} // namespace

// Each case: one source of noise; its left output must be its direction's left (or, mirrored, right)
// response, Q/2 late, scaled by 0.5, across block boundaries.
TEST_F (HrirEngineTest, OneSourceIsConvolvedWithTheResponsePairOfItsDirection)
{
    const DirectionCase cases[] = {
        {"listener's left", -90.0f, 0.0f, TestSet::left, false},
        {"listener's right: mirrored", 90.0f, 0.0f, TestSet::left, true},
        {"front: azimuth 0 counts as mirrored", 0.0f, 0.0f, TestSet::left, true},
        {"elevation 80 is not the pole", -90.0f, 80.0f, TestSet::left, false},
        {"straight up", -90.0f, 90.0f, TestSet::up, false},
        {"elevation 100 renders as 90", -90.0f, 100.0f, TestSet::up, false},
    };
    const auto x = noise (5 * Q, 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EngineRig fresh;
        fresh.prepare (44100);
        fresh.oneSource (c.azimuth, c.elevation);
        const auto y = fresh.render ({x}, 5);
        const auto near = TestSet::leftEar, far = TestSet::rightEar;
        expectNear (y[0], convolved (x, sets[0].response (c.direction, c.earsExchanged ? far : near), 44100));
        expectNear (y[1], convolved (x, sets[0].response (c.direction, c.earsExchanged ? near : far), 44100));
        for (std::size_t j = 2; j < channels; ++j)
            EXPECT_EQ (y[j], std::vector<double> (5 * Q, 0.0)) << "output " << j + 1;
    }
}

TEST_F (HrirEngineTest, OppositeAzimuthsGiveExactlySwappedOutputs)
{
    const auto x = noise (4 * Q, 4);
    auto renderAt = [&x] (float azimuth)
    {
        EngineRig t;
        t.prepare (44100);
        t.oneSource (azimuth, 10.0f);
        return t.render ({x}, 4);
    };
    const auto plus = renderAt (30.0f), minus = renderAt (-30.0f);
    EXPECT_EQ (plus[0], minus[1]);
    EXPECT_EQ (plus[1], minus[0]);
    EXPECT_NE (plus[0], plus[1]);
}

TEST_F (HrirEngineTest, AnImpulseComesOutHalfABlockLater)
{
    const auto h = sets[0].response (TestSet::left, TestSet::leftEar);
    for (int position : {0, Q / 2 - 1, Q - 1})
    {
        SCOPED_TRACE (position);
        EngineRig t;
        t.prepare (44100);
        t.oneSource (-90.0f, 0.0f);
        std::vector<double> x (3 * Q, 0.0);
        x[static_cast<std::size_t> (position)] = 1.0;
        const auto y = t.render ({x}, 3)[0];
        const auto arrival = static_cast<std::size_t> (position + Q / 2);
        for (std::size_t n = 0; n < arrival; ++n)
            ASSERT_NEAR (y[n], 0.0, 1e-7) << n; // transform rounding only
        EXPECT_NEAR (y[arrival], 0.5 * h[0], 1e-7);
        EXPECT_NEAR (y[arrival + taps - 1], 0.5 * h[taps - 1], 1e-7);
    }
}

TEST_F (HrirEngineTest, GroupsFillTheirOwnPairAndLaterOutputsAreSilent)
{
    prepare (44100);
    const float az[] = {-11, 11, -20, 20, -30, 30}, el[] = {-3, -3, 0, 0, 5, 5},
                groups[] = {0, 0, 0, 0, 1, 1};
    engine.setSources (az, el, {}, groups);
    // Noise only into the second group's sources: the first pair stays silent, the second does not.
    const auto y = render ({{}, {}, {}, {}, noise (3 * Q, 5), noise (3 * Q, 6)}, 3, {});
    const std::vector<double> silence (3 * Q, 0.0);
    EXPECT_EQ (engine.channelCount(), 4u);
    for (std::size_t j : {0u, 1u, 4u, 5u})
        EXPECT_EQ (y[j], silence) << "output " << j + 1;
    for (std::size_t j : {2u, 3u})
        EXPECT_NE (y[j], silence) << "output " << j + 1;
}

TEST_F (HrirEngineTest, TransformLengthFitsTapsAndBlock)
{
    struct Case
    {
        int taps, blockSize, fftSize;
    };
    for (const Case c :
         {Case{128, 512, 1024}, Case{140, 512, 1024}, Case{256, 512, 1024}, Case{279, 512, 1024},
          Case{558, 512, 2048}, Case{128, 2048, 4096}, Case{16, 64, 128}})
    {
        SCOPED_TRACE (testing::Message() << c.taps << " taps, Q = " << c.blockSize);
        resources[setName (44100)] = TestSet (44100, c.taps, 7).bytes();
        zub::HrirEngine e ({}, &findResource);
        e.prepare (44100, c.blockSize, {pattern});
        EXPECT_EQ (e.fftLength(), c.fftSize);
    }
}

TEST_F (HrirEngineTest, ANewBlockSizeKeepsRenderingAtTheNewLength)
{
    prepare (44100, 2 * Q);
    EXPECT_EQ (engine.fftLength(), 256);
    prepare (44100, Q);
    EXPECT_EQ (engine.fftLength(), 128);
    EXPECT_EQ (engine.setLoads(), 1u);
    oneSource (-90.0f, 0.0f);
    const auto x = noise (3 * Q, 8);
    expectNear (render ({x}, 3)[0], convolved (x, sets[0].response (TestSet::left, TestSet::leftEar), 44100));
}

TEST_F (HrirEngineTest, ARateWithoutASetLeavesTheOutputsAloneUntilARateWithOne)
{
    prepare (44100);
    oneSource (-90.0f, 0.0f);
    prepare (22050);
    EXPECT_EQ (engine.currentSet(), nullptr);
    EXPECT_EQ (engine.cachedSets(), 0u);
    EXPECT_FALSE (process());
    for (const auto& out : outputs)
        EXPECT_EQ (out, std::vector<double> (Q, 7.0));

    lookups.clear();
    prepare (48000);
    EXPECT_EQ (lookups, std::vector<std::string>{setName (48000)});
    EXPECT_EQ (engine.cachedSets(), 1u);
    EXPECT_EQ (engine.fftLength(), 128);
    const auto x = noise (3 * Q, 9);
    expectNear (render ({x}, 3)[0], convolved (x, sets[1].response (TestSet::left, TestSet::leftEar), 48000));
}

TEST_F (HrirEngineTest, APrepareAtTheSameRateLoadsNothingAndKeepsTheStream)
{
    for (double rate : {44100.0, 22050.0})
    {
        SCOPED_TRACE (rate);
        prepare (rate);
        lookups.clear();
        prepare (rate + 0.5); // the same integer rate
        EXPECT_TRUE (lookups.empty());
    }
    prepare (44100);
    const auto loads = engine.setLoads();
    oneSource (-90.0f, 0.0f);
    const auto x = noise (4 * Q, 10);
    const auto y = render ({x}, 4, [this] (int) { prepare (44100); });
    EXPECT_EQ (engine.setLoads(), loads);
    expectNear (y[0], convolved (x, sets[0].response (TestSet::left, TestSet::leftEar), 44100));
}

TEST_F (HrirEngineTest, ABlockSizeOfZeroRendersNothing)
{
    prepare (44100, 0);
    oneSource (-90.0f, 0.0f);
    EXPECT_FALSE (process());
    EXPECT_EQ (outputs[0], std::vector<double> (Q, 7.0));
}

// The shortest blocks still convolve, late by half a block rounded down: a 1-sample block adds no delay.
TEST_F (HrirEngineTest, ShortBlocksConvolveHalfABlockRoundedDownLate)
{
    const auto h = sets[0].response (TestSet::left, TestSet::leftEar);
    const auto x = noise (256, 11);
    for (int blockSize : {1, 2, 4})
    {
        SCOPED_TRACE (blockSize);
        EngineRig t;
        t.prepare (44100, blockSize);
        t.oneSource (-90.0f, 0.0f);
        std::vector<double> y;
        for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t> (blockSize))
        {
            std::copy_n (x.begin() + static_cast<std::ptrdiff_t> (at), blockSize, t.inputs[0].begin());
            ASSERT_TRUE (t.process());
            y.insert (y.end(), t.outputs[0].begin(), t.outputs[0].begin() + blockSize);
        }
        EXPECT_EQ (t.outputs[0][static_cast<std::size_t> (blockSize)], 7.0); // only the block is written
        expectNear (y, convolved (x, h, 44100, static_cast<std::size_t> (blockSize / 2)));
    }
}

// Runs one source through `e` in blocks of the sizes in `blocks`, repeated (Q each when empty), and
// returns the first output channel.
std::vector<double> streamed (zub::HrirEngine& e, const std::vector<double>& x, std::vector<int> blocks = {})
{
    if (blocks.empty())
        blocks = {e.blockSize()};
    std::vector<double> out (x.size(), 7.0), right (x.size(), 7.0);
    for (std::size_t at = 0, next = 0; at < x.size(); ++next)
    {
        const auto n = std::min (static_cast<std::size_t> (blocks[next % blocks.size()]), x.size() - at);
        const double* ins[] = {x.data() + at};
        double* outs[] = {out.data() + at, right.data() + at};
        EXPECT_TRUE (e.process (ins, 1, outs, 2, n));
        at += n;
    }
    return out;
}

// An impulse followed by silence: the frames past the impulse are all zeros, yet the end of its
// convolution still comes out, on time. Responses longer than the longest frame, so their ends reach
// hops past it.
TEST_F (HrirEngineTest, AnImpulseThenSilenceGivesTheWholeResponseOnTime)
{
    constexpr int longTaps = 700;
    for (const int rate : {44100, 96000})
        for (const int blockSize : {1, 64, 512})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, Q = " << blockSize);
            const TestSet set (rate, longTaps, 12);
            resources[setName (rate)] = set.bytes();
            zub::HrirEngine e ({}, &findResource);
            e.prepare (rate, blockSize, {pattern});
            const float az[] = {-90.0f}, el[] = {0.0f};
            e.setSources (az, el);
            std::vector<double> x (4096, 0.0); // whole blocks, past the delay and the taps
            x[3] = 1.0;
            const auto y = streamed (e, x);
            expectNear (y, convolved (x, set.response (TestSet::left, TestSet::leftEar), rate,
                                      static_cast<std::size_t> (blockSize / 2)));
        }
}

// Blocks of any size up to Q, in any order, give the stream of whole blocks: the convolution, Q/2
// (rounded down) late. An impulse, then noise, so that hops of silence and of signal both end inside
// blocks.
TEST_F (HrirEngineTest, BlocksOfAnySizeUpToQGiveTheSameConvolutionAtTheSameLatency)
{
    std::mt19937 random (14);
    std::vector<int> randomSizes;
    for (int k = 0; k < 200; ++k)
        randomSizes.push_back (std::uniform_int_distribution<int> (1, Q) (random));
    const std::vector<std::pair<const char*, std::vector<int>>> patterns = {
        {"one short block", {Q, Q, Q, 30, Q, Q, Q, Q}},
        {"alternating", {Q, 17}},
        {"random sizes", randomSizes},
        {"one sample at a time", {1}},
        {"three at a time", {3}},
    };
    const auto h = sets[0].response (TestSet::left, TestSet::leftEar);
    auto x = noise (12 * Q, 15);
    std::fill (x.begin(), x.begin() + 3 * Q, 0.0);
    x[40] = 1.0;
    for (const int blockSize : {2, 8, Q})
        for (const auto& [what, sizes] : patterns)
        {
            SCOPED_TRACE (testing::Message() << what << ", Q = " << blockSize);
            std::vector<int> fitting;
            for (int n : sizes)
                fitting.push_back (std::min (n, blockSize));
            EngineRig t;
            t.prepare (44100, blockSize);
            t.oneSource (-90.0f, 0.0f);
            expectNear (streamed (t.engine, x, fitting),
                        convolved (x, h, 44100, static_cast<std::size_t> (blockSize / 2)));
        }
}

// Sound, a gap of exact silence shorter than the response (its tail still sounding when the sound
// resumes), sound, a long gap (the tail died away), sound: every resumption is the convolution, whole
// blocks or not.
TEST_F (HrirEngineTest, SoundResumingAfterExactSilenceIsTheConvolution)
{
    constexpr int rate = 44100, longTaps = 700;
    const TestSet set (rate, longTaps, 21);
    resources[setName (rate)] = set.bytes();
    const auto h = set.response (TestSet::left, TestSet::leftEar);
    for (const int blockSize : {1, 64, 512})
    {
        const auto q = static_cast<std::size_t> (blockSize);
        std::vector<double> x = noise (static_cast<int> (3 * q + 1500), 22);
        std::fill (x.begin() + static_cast<std::ptrdiff_t> (q + 300), x.begin() + static_cast<std::ptrdiff_t> (2 * q + 400), 0.0);
        x.insert (x.end(), 1200, 0.0);
        const auto more = noise (static_cast<int> (2 * q + 500), 23);
        x.insert (x.end(), more.begin(), more.end());
        std::mt19937 random (24);
        std::vector<int> randomSizes;
        for (int k = 0; k < 100; ++k)
            randomSizes.push_back (std::uniform_int_distribution<int> (1, blockSize) (random));
        for (const auto& [what, sizes] : std::vector<std::pair<const char*, std::vector<int>>>{
                 {"whole blocks", {}}, {"random sizes", randomSizes}})
        {
            SCOPED_TRACE (testing::Message() << what << ", Q = " << blockSize);
            zub::HrirEngine e ({}, &findResource);
            e.prepare (rate, blockSize, {pattern});
            const float az[] = {-90.0f}, el[] = {0.0f};
            e.setSources (az, el);
            // Single-precision transforms of 700 taps: rounding within a millionth of the peak.
            const auto expected = convolved (x, h, rate, q / 2);
            const auto actual = streamed (e, x, sizes);
            double peak = 0.0;
            for (double v : expected)
                peak = std::max (peak, std::abs (v));
            for (std::size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR (actual[n], expected[n], 1e-6 * peak) << "at sample " << n;
        }
    }
}

// A source that moves between blocks: each hop's input is heard through its two frames, under the
// window's falling half in the direction of the call that completed that hop and under its rising half
// in the direction of the call that completed the next one. The reference weighs each input sample so.
// Calls of whole hops: one hop, or two given out together.
TEST_F (HrirEngineTest, ADirectionChangeCrossfadesOverOneHop)
{
    struct Place
    {
        float azimuth, elevation;
        TestSet::Direction direction;
        bool exchanged;
    };
    const Place places[] = {{-90.0f, 0.0f, TestSet::left, false},
                            {90.0f, 0.0f, TestSet::left, true},
                            {-90.0f, 90.0f, TestSet::up, false}};
    const std::vector<std::pair<const char*, std::vector<int>>> patterns = {
        {"whole blocks", {2}}, {"hop by hop", {1}}, {"one and two hops", {2, 1, 1, 2, 1}}};
    for (const int blockSize : {1, 2, 8, Q})
        for (const auto& [what, sizes] : patterns)
        {
            SCOPED_TRACE (testing::Message() << what << ", Q = " << blockSize);
            const auto x = noise (10 * Q, 25);
            const std::size_t F = static_cast<std::size_t> (std::max (blockSize, 2)), half = F / 2,
                              latency = static_cast<std::size_t> (blockSize / 2);
            EngineRig t;
            t.prepare (44100, blockSize);
            // Streams x, moving the source before every call, and notes the place of each sample's call.
            std::vector<std::size_t> placeAt (x.size());
            std::array<std::vector<double>, 2> y{std::vector<double> (x.size()), std::vector<double> (x.size())};
            for (std::size_t at = 0, call = 0; at < x.size(); ++call)
            {
                const std::size_t p = (call * 7 / 3) % 3;
                t.oneSource (places[p].azimuth, places[p].elevation);
                const auto n = std::min ({static_cast<std::size_t> (sizes[call % sizes.size()]) * half,
                                          static_cast<std::size_t> (blockSize), x.size() - at});
                const double* ins[] = {x.data() + at};
                double* outs[] = {y[0].data() + at, y[1].data() + at};
                ASSERT_TRUE (t.engine.process (ins, 1, outs, 2, n));
                std::fill_n (placeAt.begin() + static_cast<std::ptrdiff_t> (at), n, p);
                at += n;
            }
            // The frames' directions: hop m takes the place of the call that held its last sample.
            const std::size_t hops = x.size() / half;
            auto hopPlace = [&] (std::size_t m) { return placeAt[std::min (m * half + half - 1, x.size() - 1)]; };
            std::vector<double> window (F);
            for (std::size_t j = 0; j < F; ++j)
                window[j] = std::pow (std::sin (std::numbers::pi * static_cast<double> (j) / static_cast<double> (F)), 2.0);
            for (const auto ear : {TestSet::leftEar, TestSet::rightEar})
            {
                std::vector<double> expected (x.size(), 0.0);
                for (std::size_t s = 0; s < hops * half; ++s)
                {
                    const std::size_t m = s / half, j = s % half;
                    const std::pair<std::size_t, double> parts[] = {{hopPlace (m), window[half + j]},
                                                                    {hopPlace (m + 1), window[j]}};
                    for (const auto& [p, weight] : parts)
                    {
                        const Place& place = places[p];
                        const auto response = sets[0].response (
                            place.direction, place.exchanged ? TestSet::Ear (1 - ear) : ear);
                        for (std::size_t k = 0; k < response.size() && s + latency + k < x.size(); ++k)
                            expected[s + latency + k] += 0.5 * weight * x[s] * response[k];
                    }
                }
                SCOPED_TRACE (ear == TestSet::leftEar ? "left ear" : "right ear");
                expectNear (y[ear], expected);
            }
        }
}

// Prepares in a row as hosts do: rates with a set (44100, 48000) and without (22050, 32000), block
// sizes growing and shrinking, the same again. No prepare throws; at a rate without a set nothing is
// rendered, and at a rate with one the engine renders exactly as a fresh one prepared there.
TEST_F (HrirEngineTest, EverySequenceOfPreparesLeavesAConsistentEngine)
{
    struct Step
    {
        int rate, blockSize;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{44100, 512}, {32000, 2048}, {44100, 2048}},
        {{48000, 64}, {48000, 2048}, {22050, 1}, {22050, 4096}, {48000, 1}},
        {{32000, 512}, {32000, 64}, {44100, 64}, {44100, 4096}, {44100, 2}},
        {{44100, 2048}, {48000, 2048}, {32000, 64}, {48000, 512}, {44100, 1}},
        {{22050, 2048}, {22050, 2048}, {44100, 0}, {48000, 512}, {48000, 512}},
    };
    const auto x = noise (4096, 13);
    // Silence enough to flush every frame and tail, then noise; the first output channel while the noise
    // plays (what came before may be the end of an earlier stream kept across a prepare).
    auto run = [&x] (zub::HrirEngine& e, int blockSize)
    {
        std::vector<double> in (8192, 0.0);
        std::copy (x.begin(), x.end(), in.begin() + 4096);
        std::vector<double> out (in.size(), 7.0), right (in.size(), 7.0);
        bool rendered = true;
        for (std::size_t at = 0; at < in.size(); at += static_cast<std::size_t> (blockSize))
        {
            const double* ins[] = {in.data() + at};
            double* outs[] = {out.data() + at, right.data() + at};
            rendered &= e.process (ins, 1, outs, 2);
        }
        return std::pair{rendered, std::vector<double> (out.begin() + 4096, out.end())};
    };
    const float az[] = {-90.0f}, el[] = {0.0f};
    for (const auto& sequence : sequences)
    {
        zub::HrirEngine e ({}, &findResource);
        e.setSources (az, el);
        for (const Step step : sequence)
        {
            SCOPED_TRACE (testing::Message() << "after " << step.rate << " Hz, Q = " << step.blockSize);
            ASSERT_NO_THROW (e.prepare (step.rate, step.blockSize, {pattern}));
            const bool hasSet = step.rate == 44100 || step.rate == 48000;
            EXPECT_EQ (e.currentSet() != nullptr, hasSet);
            if (step.blockSize == 0 || !hasSet)
            {
                const auto [rendered, y] = run (e, std::max (step.blockSize, 1));
                EXPECT_FALSE (rendered);
                EXPECT_EQ (y, std::vector<double> (y.size(), 7.0));
                continue;
            }
            zub::HrirEngine fresh ({}, &findResource);
            fresh.setSources (az, el);
            fresh.prepare (step.rate, step.blockSize, {pattern});
            const auto [rendered, y] = run (e, step.blockSize);
            EXPECT_TRUE (rendered);
            EXPECT_EQ (e.fftLength(), fresh.fftLength());
            EXPECT_EQ (y, run (fresh, step.blockSize).second);
        }
    }
}

TEST_F (HrirEngineTest, RefusedOrMissingSetsLeaveNoSet)
{
    std::string truncated = sets[0].bytes();
    truncated.resize (100);
    for (const auto& [what, bytes] :
         std::vector<std::pair<const char*, std::string>>{{"truncated", truncated}, {"empty", ""}})
    {
        SCOPED_TRACE (what);
        resources[setName (44100)] = bytes;
        zub::HrirEngine e ({}, &findResource);
        testing::internal::CaptureStdout(); // the reader reports a refused set
        e.prepare (44100, Q, {pattern});
        testing::internal::GetCapturedStdout();
        EXPECT_EQ (e.currentSet(), nullptr);
        EXPECT_EQ (e.cachedSets(), 0u);
    }
}

// The generated sets: a source at the listener's left (list azimuth -90) is louder and earlier in the
// left ear, and one at the right (+90) in the right ear.
TEST (HrirEngineWithGeneratedSets, ASideSourceIsLouderAndEarlierOnItsSide)
{
    for (const int rate : zub::hrirSets::sets | std::views::transform (&zub::hrirSets::Set::sampleRate))
        for (float azimuth : {-90.0f, 90.0f})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, azimuth " << azimuth);
            zub::HrirEngine e;
            e.prepare (rate, 512, {pattern});
            ASSERT_NE (e.currentSet(), nullptr);
            const float az[] = {azimuth}, el[] = {0.0f};
            e.setSources (az, el);
            std::array<std::vector<double>, 2> out{std::vector<double> (2048), std::vector<double> (2048)};
            std::vector<double> in (512, 0.0), l (512), r (512);
            in[0] = 1.0;
            for (int b = 0; b < 4; ++b)
            {
                const double* ins[] = {in.data()};
                double* outs[] = {l.data(), r.data()};
                ASSERT_TRUE (e.process (ins, 1, outs, 2));
                std::copy (l.begin(), l.end(), out[0].begin() + b * 512);
                std::copy (r.begin(), r.end(), out[1].begin() + b * 512);
                in[0] = 0.0;
            }
            auto energy = [] (const std::vector<double>& y)
            {
                double s = 0.0;
                for (double v : y)
                    s += v * v;
                return s;
            };
            auto onset = [] (const std::vector<double>& y)
            {
                double peak = 0.0;
                for (double v : y)
                    peak = std::max (peak, std::abs (v));
                std::size_t n = 0;
                while (std::abs (y[n]) < 0.2 * peak)
                    ++n;
                return n;
            };
            const std::size_t nearEar = azimuth < 0 ? 0 : 1, farEar = 1 - nearEar;
            EXPECT_GT (energy (out[nearEar]), 2.0 * energy (out[farEar]));
            EXPECT_LT (onset (out[nearEar]), onset (out[farEar]));
        }
}

// Loads the largest set (192 kHz) with only a few megabytes of address space to spare (it and its spectra
// need about 15) and exits with 0 when the engine is left without a set and renders nothing.
[[noreturn]] void loadWithLittleMemory()
{
    zub::HrirEngine e;
    e.prepare (22050, 512, {pattern}); // no set: everything but the set is in place
    long pages = 0;
    std::ifstream ("/proc/self/statm") >> pages;
    const auto spare =
        static_cast<rlim_t> (pages) * static_cast<rlim_t> (sysconf (_SC_PAGESIZE)) + (6u << 20);
    const rlimit limit{spare, spare};
    setrlimit (RLIMIT_AS, &limit);
    e.prepare (std::ranges::max (zub::hrirSets::sets, {}, &zub::hrirSets::Set::sampleRate).sampleRate, 512,
               {pattern});
    const bool noSet = e.currentSet() == nullptr && e.cachedSets() == 0;
    const double in[512] = {1.0};
    double left[512], right[512];
    const double* ins[] = {in};
    double* outs[] = {left, right};
    const float az[] = {0.0f}, el[] = {0.0f};
    e.setSources (az, el);
    std::_Exit (noSet && !e.process (ins, 1, outs, 2) ? 0 : 1);
}

TEST (HrirEngineDeathTest, RunningOutOfMemoryWhileLoadingLeavesNoSet)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reserves more address space than any limit allows";
#else
    EXPECT_EXIT (loadWithLittleMemory(), testing::ExitedWithCode (0), "");
#endif
}
