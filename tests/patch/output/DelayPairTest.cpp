#include "patch/output/DelayPair.h"
#include "patch/objects/MessageTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace RNBO
{
namespace
{
// These are compile-time hashes of the tag strings; a monitor tag picks which line a mode or sig
// message controls.
constexpr MessageTag line1Monitor = tagHash ("OUT/EXT/del/number~_obj-22");
constexpr MessageTag line2Monitor = tagHash ("OUT/EXT/del/number~_obj-29");

struct Pair
{
    RandomDelayPair del;
    std::vector<double> in0, in1, out0, out1;

    explicit Pair (double rate)
    {
        // Setup runs in the order initialize, setUp, then prepareToProcess with a 64-sample block,
        // which matches the block size run uses.
        del.initialize();
        del.setUp();
        del.prepareToProcess (rate, 64, false);
    }
    // Delay time of a line held by its monitor (ms); the delayed signal passes a wide-open low-pass and
    // is all that reaches the other channel's output.
    void holdDelay (MessageTag monitor, double ms)
    {
        del.onNumberMessage (tags::mode, monitor, 0.0, 1.0);
        del.onNumberMessage (tags::sig, monitor, 0.0, ms);
        del.setMixAmounts (1.0);
        del.setLowpassFrequencies (1.0e9);
    }
    void run (const std::vector<double>& left, const std::vector<double>& right)
    {
        in0 = left;
        in1 = right;
        out0.assign (left.size(), 0.0);
        out1.assign (left.size(), 0.0);
        for (std::size_t from = 0; from < left.size(); from += 64)
        {
            // The last block is shorter when the length is not a multiple of 64; 1000 samples, for
            // example, end with a block of 40.
            const Index n = static_cast<Index> (std::min<std::size_t> (64, left.size() - from));
            const double* in[2] = {in0.data() + from, in1.data() + from};
            double* out[2] = {out0.data() + from, out1.data() + from};
            del.process (in, 2, out, 2, n);
        }
    }
};

std::vector<double> impulse (std::size_t length)
{
    std::vector<double> v (length, 0.0);
    v[0] = 1.0;
    return v;
}

// Index of the largest magnitude.
std::size_t peakAt (const std::vector<double>& v)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::fabs (v[i]) > std::fabs (v[best]))
            best = i;
    return best;
}

TEST (DelayPair, WithBothMixAmountsAtZeroThePairPassesItsInputsUnchanged)
{
    Pair p (44100.0);
    std::mt19937 gen (7);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<double> left (1000), right (1000);
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        left[i] = d (gen);
        right[i] = d (gen);
    }
    p.run (left, right);
    // A fresh pair with no held delay must pass both inputs through bit for bit.
    EXPECT_EQ (p.out0, left);
    EXPECT_EQ (p.out1, right);
}

TEST (DelayPair, DelaysAbove50MsReadAtTheLongestDelayOfTheRate)
{
    struct Case
    {
        double rate;
        std::size_t longest;
    };
    // 100 ms is past the ceiling, so the peak lands at 50 ms: 0.05*44100 = 2205, 2400 at 48 kHz
    // and 4800 at 96 kHz. The 500 extra samples leave room after the peak.
    for (const Case c : {Case{44100.0, 2205}, Case{48000.0, 2400}, Case{96000.0, 4800}})
    {
        Pair p (c.rate);
        p.holdDelay (line1Monitor, 100.0);
        p.holdDelay (line2Monitor, 100.0);
        const auto silence = std::vector<double> (c.longest + 500, 0.0);
        p.run (impulse (c.longest + 500), silence); // left to right
        EXPECT_EQ (peakAt (p.out1), c.longest) << c.rate;
        // The tolerance of 1e-4 allows for the wide-open low-pass barely touching the impulse.
        EXPECT_NEAR (p.out1[c.longest], 1.0, 1e-4) << c.rate;
        p.run (silence, impulse (c.longest + 500)); // right to left
        EXPECT_EQ (peakAt (p.out0), c.longest) << c.rate;
    }
}

// A ramp input makes the delay visible: the output of x[n] = n is n - (delay in samples).
TEST (DelayPair, ANewDelayTimeIsTakenUpByA50MsCrossfade)
{
    Pair p (44100.0);
    p.holdDelay (line1Monitor, 10.0); // 441 samples
    std::vector<double> ramp (8000), silence (8000, 0.0);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double> (i);
    p.run (std::vector<double> (ramp.begin(), ramp.begin() + 3000), std::vector<double> (3000, 0.0));
    // 10 ms at 44.1 kHz is 441 samples, so at sample 2999 the output is 2999 - 441.
    EXPECT_NEAR (2999.0 - p.out1[2999], 441.0, 1e-3);

    p.holdDelay (line1Monitor, 20.0); // 882 samples, from sample 3000 on
    p.run (std::vector<double> (ramp.begin() + 3000, ramp.end()), std::vector<double> (5000, 0.0));
    auto delayAt = [&] (std::size_t k) { return static_cast<double> (3000 + k) - p.out1[k]; };
    EXPECT_NEAR (delayAt (0), 441.0, 1e-3);
    // The crossfade lasts 50 ms, or 2205 samples. After 1102 samples the delay has moved 1102/2205
    // of the way from 441 to 882, so the two reads are mixed linearly.
    EXPECT_NEAR (delayAt (1102), 441.0 + 441.0 * 1102.0 / 2205.0, 1e-3); // half way through 50 ms
    EXPECT_NEAR (delayAt (2205), 882.0, 1e-3);
    EXPECT_NEAR (delayAt (4999), 882.0, 1e-3);
}

// A change that arrives while a crossfade runs waits for its end.
TEST (DelayPair, ADelayChangeDuringACrossfadeWaitsForItsEnd)
{
    Pair p (44100.0);
    p.holdDelay (line1Monitor, 10.0);
    std::vector<double> ramp (10000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double> (i);
    auto part = [&] (std::size_t from, std::size_t to)
    {
        return std::vector<double> (ramp.begin() + static_cast<long> (from),
                                    ramp.begin() + static_cast<long> (to));
    };
    p.run (part (0, 3000), std::vector<double> (3000, 0.0));
    p.holdDelay (line1Monitor, 20.0);
    p.run (part (3000, 4000), std::vector<double> (1000, 0.0));
    p.holdDelay (line1Monitor, 5.0); // 220.5 samples, once the first crossfade ends at 5205
    p.run (part (4000, 10000), std::vector<double> (6000, 0.0));
    auto delayAt = [&] (std::size_t n) { return static_cast<double> (n) - p.out1[n - 4000]; };
    // One sample before the end, the delay is 882 - 441/2205, the last step of the 441-sample
    // move; the 5 ms change has not started yet.
    EXPECT_NEAR (delayAt (5204), 882.0 - 441.0 / 2205.0, 1e-3);
    EXPECT_NEAR (delayAt (5205), 882.0, 1e-3);
    // The second crossfade runs from 5205 for another 2205 samples and ends at a fractional delay
    // of 220.5 samples.
    EXPECT_NEAR (delayAt (5205 + 2205), 220.5, 1e-3);
}

} // namespace
} // namespace RNBO
