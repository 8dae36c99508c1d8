// The HRIR sets the build generates from the measured KEMAR data, as the plug-in will embed them.
#include "CarriedHrirRates.h"
#include "castor/hrirtools.hpp"
#include "zub/HrirSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <utility>
#include <vector>

namespace
{

using Expected = zub::hrirSets::Set;
using twv_test::carriedHrirRates;
constexpr std::size_t measuredDirections = 710; // the KEMAR measurement

// The table's line for a rate; none when the table lacks it.
const Expected* tableSet (int rate)
{
    for (const auto& set : zub::hrirSets::sets)
        if (set.sampleRate == rate)
            return &set;
    return nullptr;
}

std::filesystem::path setPath (int rate)
{
    return std::filesystem::path (TWV_HRIR_DIR) / zub::hrirSets::fileName (rate);
}

castor::hrirtools load (int rate)
{
    std::ifstream in (setPath (rate), std::ios::binary);
    return castor::hrirtools (in);
}

std::size_t rowOf (const castor::hrirtools& set, float azDeg, float elDeg)
{
    constexpr float k = 0.017453292f;
    const auto cell = castor::sph2idx (castor::matrix<float>{azDeg * k}, castor::matrix<float>{elDeg * k});
    return static_cast<std::size_t> (castor::get (set.table (cell)));
}

float rowPeak (const castor::matrix<float>& m, std::size_t r, std::size_t* at = nullptr)
{
    float best = 0.0f;
    for (std::size_t k = 0; k < m.cols(); ++k)
        if (std::abs (m (r, k)) > best)
        {
            best = std::abs (m (r, k));
            if (at)
                *at = k;
        }
    return best;
}

std::complex<double> responseAt (const castor::matrix<float>& m, std::size_t r, double hz, double rate)
{
    std::complex<double> acc = 0.0;
    for (std::size_t k = 0; k < m.cols(); ++k)
        acc += double (m (r, k)) * std::polar (1.0, -2.0 * std::numbers::pi * hz * double (k) / rate);
    return acc;
}

double rowEnergy (const castor::matrix<float>& m, std::size_t r)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < m.cols(); ++k)
        sum += double (m (r, k)) * double (m (r, k));
    return sum;
}

// The delay of b against a, in samples, that maximises their cross-correlation (parabolic peak).
double bestLag (const castor::matrix<float>& a, const castor::matrix<float>& b, std::size_t r)
{
    const auto n = static_cast<int> (a.cols());
    auto correlation = [&] (int lag)
    {
        double sum = 0.0;
        for (int k = std::max (0, -lag); k < n && k + lag < n; ++k)
            sum += double (a (r, std::size_t (k))) * double (b (r, std::size_t (k + lag)));
        return sum;
    };
    int best = 0;
    for (int lag = 1 - n; lag < n; ++lag)
        if (correlation (lag) > correlation (best))
            best = lag;
    const double y0 = correlation (best - 1), y1 = correlation (best), y2 = correlation (best + 1);
    return double (best) + 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);
}

} // namespace

// The build makes a set for every rate the plug-in carries, and for no other.
TEST (GeneratedHrirSets, TheTableNamesEveryCarriedRateAndNoOther)
{
    std::vector<int> tableRates;
    for (const auto& set : zub::hrirSets::sets)
        tableRates.push_back (set.sampleRate);
    EXPECT_EQ (tableRates, std::vector<int> (std::begin (carriedHrirRates), std::end (carriedHrirRates)));
}

class GeneratedHrirSet : public testing::TestWithParam<int>
{
};

TEST_P (GeneratedHrirSet, PassesTheReaderWithTheRatesTapCount)
{
    const auto* listed = tableSet (GetParam());
    ASSERT_NE (listed, nullptr) << GetParam() << " Hz is missing from the table";
    const Expected e = *listed;
    const auto taps = static_cast<std::size_t> (e.taps);
    ASSERT_TRUE (std::filesystem::exists (setPath (e.sampleRate))) << setPath (e.sampleRate);
    const std::size_t M = 65160, N = measuredDirections;
    EXPECT_EQ (std::filesystem::file_size (setPath (e.sampleRate)), 16 + 8 * N + 8 * N * taps + 4 * M + 4);

    const castor::hrirtools set = load (e.sampleRate);
    ASSERT_EQ (set.valid, 1);
    EXPECT_EQ (set.fileSampleRate, e.sampleRate);
    EXPECT_EQ (set.cipherFlag, 0);
    EXPECT_EQ (set.hrirLeft.rows(), N);
    EXPECT_EQ (set.hrirLeft.cols(), taps);
    EXPECT_EQ (set.table.numel(), M);
}

// Azimuth grows towards the listener's left: a source at +90 degrees reaches the left ear louder and earlier.
TEST_P (GeneratedHrirSet, LeftSourceIsLouderAndEarlierOnTheLeft)
{
    const castor::hrirtools set = load (GetParam());
    ASSERT_EQ (set.valid, 1);
    const std::size_t row = rowOf (set, 90.0f, 0.0f);
    EXPECT_NEAR (set.azimuth (row), std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR (set.elevation (row), 0.0, 1e-6);
    std::size_t leftAt = 0, rightAt = 0;
    const float left = rowPeak (set.hrirLeft, row, &leftAt), right = rowPeak (set.hrirRight, row, &rightAt);
    EXPECT_GT (left, 2.0f * right);
    EXPECT_LT (leftAt, rightAt);
    // 0.6 ms or more between the ears, whatever the rate.
    EXPECT_GT (double (rightAt - leftAt) / GetParam(), 0.0004);
}

// The measurement stops at -40 degrees; lower directions use the nearest measured one.
TEST_P (GeneratedHrirSet, UnmeasuredDirectionsUseTheNearestMeasuredOne)
{
    const castor::hrirtools set = load (GetParam());
    ASSERT_EQ (set.valid, 1);
    const std::size_t below = rowOf (set, 0.0f, -70.0f);
    EXPECT_NEAR (set.elevation (below), -40.0 * std::numbers::pi / 180, 1e-6);
    EXPECT_NEAR (set.azimuth (below), 0.0, 1e-6);
    const std::size_t between = rowOf (set, 2.0f, 1.0f); // measured every 5 degrees at elevation 0
    EXPECT_NEAR (set.azimuth (between), 0.0, 1e-6);
    EXPECT_NEAR (set.elevation (between), 0.0, 1e-6);
}

// A reverb tail reaches the head from everywhere at once, so what all directions share is what one hears
// of the set on a tail: averaged over every direction and both ears, the sets must be flat from the bass
// to the top octave (the raw measurement carries the dummy head's ear-canal resonance, +16 dB near
// 2.5 kHz, and its loudspeaker's weak low end, which a set of 2.9 ms kept 9 dB down at 50 Hz).
TEST_P (GeneratedHrirSet, DiffuseFieldAverageIsFlat)
{
    const castor::hrirtools set = load (GetParam());
    ASSERT_EQ (set.valid, 1);
    const double rate = GetParam();
    auto averagePower = [&] (double hz)
    {
        double sum = 0.0;
        for (const auto* ear : {&set.hrirLeft, &set.hrirRight})
            for (std::size_t r = 0; r < ear->rows(); ++r)
                sum += std::norm (responseAt (*ear, r, hz, rate));
        return sum;
    };
    const double reference = averagePower (1000.0);
    for (int band = -13; band <= 11; ++band) // third-octave centres, 50 Hz to 12.5 kHz
    {
        const double hz = 1000.0 * std::pow (2.0, band / 3.0);
        EXPECT_NEAR (10.0 * std::log10 (averagePower (hz) / reference), 0.0, 2.0) << hz << " Hz";
    }
}

// Rebuilding the low end leaves the cues between the ears as measured: at 90 degrees to either side the
// level difference (energy of the whole responses) and the lead of the near ear (the lag that best
// aligns the two responses) stay within 1 dB and 0.05 ms of those of the measured set, equalised and cut
// to length (15.2 dB and 0.723 ms at every rate).
TEST_P (GeneratedHrirSet, InterauralCuesAtTheSidesStayAsMeasured)
{
    const castor::hrirtools set = load (GetParam());
    ASSERT_EQ (set.valid, 1);
    const double rate = GetParam();
    for (const float azimuth : {90.0f, -90.0f})
    {
        SCOPED_TRACE (azimuth);
        const std::size_t row = rowOf (set, azimuth, 0.0f);
        const bool leftNear = azimuth > 0.0f;
        const auto& nearEar = leftNear ? set.hrirLeft : set.hrirRight;
        const auto& farEar = leftNear ? set.hrirRight : set.hrirLeft;
        EXPECT_NEAR (10.0 * std::log10 (rowEnergy (nearEar, row) / rowEnergy (farEar, row)), 15.2, 1.0);
        EXPECT_NEAR (bestLag (nearEar, farEar, row) / rate * 1000.0, 0.723, 0.05);
    }
}

// Below a few hundred hertz a head only delays the far ear: there the interaural phase delay is the
// difference of the onsets (first sample at a tenth of the row's peak), not what the truncated low end of a
// response that starts late would leave.
TEST_P (GeneratedHrirSet, BassReachesTheFarEarLateByTheOnsetDifference)
{
    const castor::hrirtools set = load (GetParam());
    ASSERT_EQ (set.valid, 1);
    const double rate = GetParam();
    auto onset = [] (const castor::matrix<float>& m, std::size_t r)
    {
        const float threshold = 0.1f * rowPeak (m, r);
        std::size_t k = 0;
        while (std::abs (m (r, k)) < threshold)
            ++k;
        return double (k);
    };
    for (const float azimuth : {90.0f, -90.0f})
    {
        const std::size_t row = rowOf (set, azimuth, 0.0f);
        const bool leftNear = azimuth > 0.0f;
        const auto& nearEar = leftNear ? set.hrirLeft : set.hrirRight;
        const auto& farEar = leftNear ? set.hrirRight : set.hrirLeft;
        const double onsetLeadMs = (onset (farEar, row) - onset (nearEar, row)) / rate * 1000.0;
        for (const double hz : {50.0, 100.0})
        {
            const double phase =
                std::arg (responseAt (nearEar, row, hz, rate) / responseAt (farEar, row, hz, rate));
            EXPECT_NEAR (phase / (2.0 * std::numbers::pi * hz) * 1000.0, onsetLeadMs, 0.1)
                << azimuth << " degrees, " << hz << " Hz";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllRates, GeneratedHrirSet, testing::ValuesIn (carriedHrirRates),
                          [] (const testing::TestParamInfo<int>& info) { return std::to_string (info.param); });

// The table's tap counts keep the responses the same length in time at every rate (within a tap), so a
// mistyped count shows here rather than as one rate sounding different.
TEST (GeneratedHrirSets, EveryRateHoldsTheSameLengthInTime)
{
    const double seconds = 128.0 / 44100.0;
    for (const auto& set : zub::hrirSets::sets)
        EXPECT_NEAR (set.taps, seconds * set.sampleRate, 1.0) << set.sampleRate << " Hz";
}

// Every pair of carried rates where one is twice the other (at least one such pair).
std::vector<std::pair<int, int>> doubleRatePairs()
{
    std::vector<std::pair<int, int>> pairs;
    for (const int low : carriedHrirRates)
        for (const int high : carriedHrirRates)
            if (high == 2 * low)
                pairs.emplace_back (low, high);
    return pairs;
}

// Resampling keeps time and shape: every other tap of a set at twice the rate follows the set at the
// lower rate (up to the per-set normalisation), for every direction and both ears.
TEST (GeneratedHrirSets, DoubleRateSetsDecimateToTheLowerRate)
{
    const auto pairs = doubleRatePairs();
    ASSERT_FALSE (pairs.empty());
    for (const auto& [low, high] : pairs)
    {
        SCOPED_TRACE (std::to_string (low) + " / " + std::to_string (high));
        const castor::hrirtools a = load (low), b = load (high);
        ASSERT_TRUE (a.valid && b.valid);
        const std::size_t n = a.hrirLeft.cols() * 7 / 8; // before the fade
        double worst = 1.0;
        for (const auto& [x, y] :
             {std::pair{&a.hrirLeft, &b.hrirLeft}, std::pair{&a.hrirRight, &b.hrirRight}})
            for (std::size_t r = 0; r < x->rows(); ++r)
            {
                double xy = 0, xx = 0, yy = 0;
                for (std::size_t k = 0; k < n; ++k)
                {
                    const double u = (*x) (r, k), v = (*y) (r, 2 * k);
                    xy += u * v;
                    xx += u * u;
                    yy += v * v;
                }
                worst = std::min (worst, xy / std::sqrt (xx * yy));
            }
        EXPECT_GT (worst, 0.999);
    }
}
