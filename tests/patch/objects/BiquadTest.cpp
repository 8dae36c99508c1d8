#include "patch/objects/Biquad.h"
#include "patch/objects/FilterCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace RNBO
{
namespace
{
std::vector<double> testSignal (int n)
{
    std::vector<double> x;
    for (int i = 0; i < n; ++i)
        x.push_back (std::sin (0.05 * i) + 0.3 * std::sin (1.3 * i));
    return x;
}

TEST (Biquad, StartsSilentUntilCoefficientsArrive)
{
    Biquad b;
    b.prepare ({48000.0, 64});
    auto x = testSignal (16);
    b.process (x.data(), x.data(), 16);
    for (const double y : x)
        EXPECT_EQ (y, 0.0);
}

TEST (Biquad, OffCoefficientsPassTheInputUnchanged)
{
    Biquad b;
    b.prepare ({48000.0, 64});
    b.setCoefficients (FilterCoefficients::design (FilterCoefficients::off, 1000.0, 1.0, 1.0, 48000.0));
    const auto x = testSignal (64);
    std::vector<double> y (64);
    b.process (x.data(), y.data(), 64);
    EXPECT_EQ (y, x);
}

TEST (Biquad, DirectFormOneDifferenceEquation)
{
    const BiquadCoefficients c{0.2, 0.3, -0.1, -0.5, 0.25};
    Biquad b;
    b.prepare ({48000.0, 64});
    b.setCoefficients (c);
    const auto x = testSignal (40);
    std::vector<double> y (40);
    b.process (x.data(), y.data(), 40);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 40; ++i)
    {
        const double want = c.a0 * x[i] + c.a1 * x1 + c.a2 * x2 - c.b1 * y1 - c.b2 * y2;
        EXPECT_NEAR (y[static_cast<std::size_t> (i)], want, 1e-15) << i;
        x2 = x1, x1 = x[i], y2 = y1, y1 = want;
    }
}

TEST (Biquad, HistoryCarriesAcrossBlocksUntilPrepareOrReset)
{
    const auto c = FilterCoefficients::design (FilterCoefficients::lowPass, 800.0, 1.0, 0.7, 48000.0);
    const auto x = testSignal (96);
    Biquad whole, split;
    for (Biquad* b : {&whole, &split})
    {
        b->prepare ({48000.0, 96});
        b->setCoefficients (c);
    }
    std::vector<double> a (96), s (96);
    whole.process (x.data(), a.data(), 96);
    split.process (x.data(), s.data(), 40);
    split.process (x.data() + 40, s.data() + 40, 56);
    EXPECT_EQ (a, s);

    // Both clear the history and keep the coefficients: the block runs again as from the start.
    for (const bool viaPrepare : {false, true})
    {
        if (viaPrepare)
            split.prepare ({96000.0, 96});
        else
            split.reset();
        std::vector<double> fresh (96);
        split.process (x.data(), fresh.data(), 96);
        EXPECT_EQ (fresh, a) << (viaPrepare ? "prepare" : "reset");
    }
}

// Once it has sounded, new coefficients glide there over 10 ms (a jump of a high cut would click): the
// output is then neither the old filter's nor the new one's, and from the glide's end on it is exactly
// what a filter that held the new coefficients gives (same history, same sums).
TEST (Biquad, ASoundingFilterGlidesToNewCoefficientsAndLandsOnThem)
{
    const auto low = FilterCoefficients::design (FilterCoefficients::lowPass, 2000.0, 1.0, 0.7, 48000.0);
    const auto high = FilterCoefficients::design (FilterCoefficients::lowPass, 20000.0, 1.0, 0.7, 48000.0);
    const auto x = testSignal (1000);
    Biquad gliding, jumping;
    for (Biquad* b : {&gliding, &jumping})
    {
        b->prepare ({48000.0, 1000});
        b->setCoefficients (low);
    }
    std::vector<double> g (1000), j (1000);
    gliding.process (x.data(), g.data(), 100);
    jumping.process (x.data(), j.data(), 100);
    EXPECT_EQ (g, j);

    gliding.setCoefficients (high);
    Biquad fresh; // what jumping would be with the new coefficients from sample 100
    fresh.prepare ({48000.0, 1000});
    fresh.setCoefficients (high); // before sounding: at once
    std::vector<double> h (1000);
    fresh.process (x.data(), h.data(), 1000);
    gliding.process (x.data() + 100, g.data() + 100, 900);
    EXPECT_EQ (gliding.coefficients().a0, high.a0);
    // Halfway through the glide the output differs from both filters.
    jumping.process (x.data() + 100, j.data() + 100, 900);
    EXPECT_NE (g[340], j[340]);
    EXPECT_NE (g[340], h[340]);
    // From the glide's end (480 samples from 100) on, every sample follows the new coefficients exactly.
    const auto& c = high;
    for (std::size_t i = 100 + 480; i < 1000; ++i)
    {
        const double want = c.a0 * x[i] + c.a1 * x[i - 1] + c.a2 * x[i - 2] - c.b1 * g[i - 1] - c.b2 * g[i - 2];
        ASSERT_NEAR (g[i], want, 1e-12) << i;
    }
    // Before it, they did not.
    const std::size_t i = 200;
    EXPECT_GT (std::abs (g[i] - (c.a0 * x[i] + c.a1 * x[i - 1] + c.a2 * x[i - 2] - c.b1 * g[i - 1] - c.b2 * g[i - 2])),
               1e-6);
}

// Two channels filtered together give, bit for bit, what each gives alone: with different coefficients,
// across blocks (the histories carry on), in place, and while one of them glides to new coefficients.
TEST (Biquad, APairFilteredTogetherMatchesEachAlone)
{
    const auto low = FilterCoefficients::design (FilterCoefficients::lowPass, 2000.0, 1.0, 0.7, 48000.0);
    const auto high = FilterCoefficients::design (FilterCoefficients::lowPass, 9000.0, 1.0, 0.7, 48000.0);
    const auto x = testSignal (1200);
    std::vector<double> u (x.rbegin(), x.rend());
    struct Case
    {
        const char* what;
        bool inPlace;
        int glideAt; // the block before which the second filter gets new coefficients; -1: never
    };
    for (const Case c : {Case{"steady", false, -1}, Case{"in place", true, -1}, Case{"one glides", false, 2}})
    {
        SCOPED_TRACE (c.what);
        Biquad pairA, pairB, aloneA, aloneB;
        for (Biquad* b : {&pairA, &pairB, &aloneA, &aloneB})
            b->prepare ({48000.0, 512});
        for (Biquad* b : {&pairA, &aloneA})
            b->setCoefficients (low);
        for (Biquad* b : {&pairB, &aloneB})
            b->setCoefficients (high);
        std::vector<double> pa = x, pb = u, oa (x.size()), ob (x.size()), wa (x.size()), wb (x.size());
        int block = 0;
        for (std::size_t at = 0; at < x.size(); at += 300, ++block)
        {
            if (block == c.glideAt)
                for (Biquad* b : {&pairB, &aloneB})
                    b->setCoefficients (low);
            double* outA = c.inPlace ? pa.data() + at : oa.data() + at;
            double* outB = c.inPlace ? pb.data() + at : ob.data() + at;
            Biquad::processPair (pairA, pa.data() + at, outA, pairB, pb.data() + at, outB, 300);
            aloneA.process (x.data() + at, wa.data() + at, 300);
            aloneB.process (u.data() + at, wb.data() + at, 300);
        }
        EXPECT_EQ (c.inPlace ? pa : oa, wa);
        EXPECT_EQ (c.inPlace ? pb : ob, wb);
        EXPECT_NE (wa, wb);
    }
}

} // namespace
} // namespace RNBO
