#include "castor/fftfilt.hpp"
#include "castor_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using castor::complex;
using castor::matrix;

TEST (CastorFftfilt, SizeChecks)
{
    castor::fftfilt f;
    auto failure = expectCastorFailure ([&] { f.init (1000); });
    EXPECT_EQ (failure.function, "castor::fftfilt::init");
    EXPECT_EQ (failure.message, "Audio buffer size must be a power of 2.");
    f.init (1024);
    EXPECT_EQ (f.length(), 1024);

    matrix<complex> spectrum;
    failure = expectCastorFailure ([&] { f.fftforward (matrix<float> (1, 1025), spectrum); });
    EXPECT_EQ (failure.function, "castor::fftfilt::fftforward");
    EXPECT_EQ (failure.message, "Input buffer size must be smaller or equal to 1024");

    const struct
    {
        matrix<complex> in;
        matrix<float> out;
        const char* message;
    } backward[] = {
        {matrix<complex> (1, 512), matrix<float> (1, 512), "Input buffer size must be equal to 513"},
        {matrix<complex> (2, 513), matrix<float> (1, 512), "Output channel size must be equal to input."},
        {matrix<complex> (1, 513), matrix<float> (1, 2048),
         "Ouput buffer size must be smaller or equal to 1024"},
    };
    for (auto c : backward)
    {
        failure = expectCastorFailure ([&] { f.fftbackward (c.in, c.out); });
        EXPECT_EQ (failure.function, "castor::fftfilt::fftbackward");
        EXPECT_EQ (failure.message, c.message);
    }
}

TEST (CastorFftfilt, AllOnesSpectrumGivesUnitImpulse)
{
    castor::fftfilt f;
    f.init (64);
    matrix<float> out (2, 32, 7.0f);
    f.fftbackward (matrix<complex> (2, 33, complex (1.0f, 0.0f)), out);
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t k = 0; k < 32; ++k)
            EXPECT_NEAR (out (r, k), k == 0 ? 1.0f : 0.0f, 1e-6f) << r << "," << k;
}

TEST (CastorFftfilt, FullBlockIsThePlainInverseWithoutTail)
{
    castor::fftfilt f;
    f.init (16);
    const matrix<float> signal{1, -2, 3, 0.5f, 0, 0, 4, 1, 1, 1, -1, 2, 0, 0, 0, 3};
    matrix<complex> spectrum;
    f.fftforward (signal, spectrum);
    ASSERT_EQ (spectrum.cols(), 9u);
    EXPECT_NEAR (spectrum (0).real(), 13.5f, 1e-5f); // sum of the samples: the forward transform does not normalise
    matrix<float> out (1, 16);
    for (int call = 0; call < 2; ++call)
    {
        f.fftbackward (spectrum, out);
        EXPECT_EQ (f.tail().numel(), 0u);
        for (std::size_t k = 0; k < 16; ++k)
            EXPECT_NEAR (out (k), signal (k), 1e-5f);
    }
}

// Drives the filter as the HRIR engine does: sin^2-windowed frames of K samples every K/2 samples, the
// second half of each result overlap-added with the next. The output must be the linear convolution of
// each channel with its own response, K/2 samples late.
TEST (CastorFftfilt, WindowedHopsEqualDirectConvolution)
{
    constexpr std::size_t N = 128, K = 64, hop = K / 2, taps = N - K + 1, channels = 2, hops = 40;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    matrix<float> responses (channels, taps), input (channels, hop * hops);
    for (float& v : responses)
        v = uniform (random);
    for (float& v : input)
        v = uniform (random);

    castor::fftfilt f;
    f.init (static_cast<int> (N));
    matrix<complex> responseSpectra, frameSpectra;
    f.fftforward (responses, responseSpectra);

    matrix<float> window (1, K);
    for (std::size_t j = 0; j < K; ++j)
        window (j) =
            static_cast<float> (std::pow (std::sin (std::numbers::pi * double (j) / double (K)), 2.0));

    matrix<float> frames (channels, K), previous (channels, hop), out (channels, K), saved (channels, hop);
    matrix<float> output (channels, hop * hops);
    for (std::size_t t = 0; t < hops; ++t)
    {
        for (std::size_t r = 0; r < channels; ++r)
            for (std::size_t j = 0; j < hop; ++j)
            {
                const float fresh = input (r, t * hop + j);
                frames (r, j) = window (j) * previous (r, j);
                frames (r, hop + j) = window (hop + j) * fresh;
                previous (r, j) = fresh;
            }
        f.fftforward (frames, frameSpectra);
        for (std::size_t k = 0; k < frameSpectra.numel(); ++k)
            frameSpectra (k) = castor::complexMultiply (frameSpectra (k), responseSpectra (k));
        f.fftbackward (frameSpectra, out);
        for (std::size_t r = 0; r < channels; ++r)
            for (std::size_t k = 0; k < hop; ++k)
            {
                output (r, t * hop + k) = out (r, k) + saved (r, k);
                saved (r, k) = out (r, hop + k);
            }
    }

    for (std::size_t r = 0; r < channels; ++r)
        for (std::size_t n = hop; n < hop * hops; ++n)
        {
            double direct = 0.0;
            const std::size_t t = n - hop;
            for (std::size_t m = 0; m < taps && m <= t; ++m)
                direct += double (responses (r, m)) * double (input (r, t - m));
            ASSERT_NEAR (output (r, n), direct, 2e-4) << "channel " << r << " sample " << n;
        }
}

// The row form pads with zeros on every call: a short row after a long one must not see the long one's
// samples, and its spectrum is the one the matrix form gives.
TEST (CastorFftfilt, RowFormPadsEachCallWithZeros)
{
    castor::fftfilt f;
    f.init (16);
    const matrix<float> longRow (1, 16, 5.0f);
    const matrix<float> shortRow{1, -2, 3, 0.5f};
    std::vector<complex> spectrum (9);
    f.fftforward (longRow.data(), longRow.cols(), spectrum.data());
    f.fftforward (shortRow.data(), shortRow.cols(), spectrum.data());

    castor::fftfilt fresh;
    fresh.init (16);
    matrix<complex> expected;
    fresh.fftforward (shortRow, expected);
    for (std::size_t k = 0; k < 9; ++k)
        EXPECT_EQ (spectrum[k], expected (k)) << k;
    // Bin 0 is the plain sum of the short row.
    EXPECT_FLOAT_EQ (spectrum[0].real(), 2.5f);
}

// The call for the first channels only gives what the whole-matrix call gives, call after call (the
// tails included), and refuses a tail shaped for fewer channels.
TEST (CastorFftfilt, BackwardOnAChannelCountMatchesTheWholeMatrixCall)
{
    constexpr std::size_t N = 64, K = 16, bins = N / 2 + 1;
    std::mt19937 random (9);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    matrix<complex> spectra (2, bins);
    castor::fftfilt whole, counted;
    whole.init (static_cast<int> (N));
    counted.init (static_cast<int> (N));
    counted.shapeTail (2, K);
    matrix<float> a (2, K), b (2, K, 7.0f);
    for (int call = 0; call < 4; ++call)
    {
        SCOPED_TRACE (call);
        for (complex& v : spectra)
            v = {uniform (random), uniform (random)};
        whole.fftbackward (spectra, a);
        counted.fftbackward (spectra, b, 2);
        ASSERT_TRUE (a == b);
        ASSERT_TRUE (whole.tail() == counted.tail());
    }

    castor::fftfilt narrow;
    narrow.init (static_cast<int> (N));
    narrow.shapeTail (1, K);
    const auto failure = expectCastorFailure ([&] { narrow.fftbackward (spectra, b, 2); });
    EXPECT_EQ (failure.function, "castor::fftfilt::fftbackward");
    EXPECT_EQ (failure.message, "Overlap memory must be shaped for 2 channels first.");
}

// The inverse transform runs on a copy: a caller's spectra (an HRIR set's, reused every block) survive it.
TEST (CastorFftfilt, BackwardLeavesItsSpectraAlone)
{
    castor::fftfilt f;
    f.init (32);
    matrix<float> signal (2, 20);
    for (std::size_t k = 0; k < signal.numel(); ++k)
        signal (k) = static_cast<float> (k % 7) - 3.0f;
    matrix<complex> spectrum;
    f.fftforward (signal, spectrum);
    const matrix<complex> before = spectrum;
    matrix<float> out (2, 16);
    f.fftbackward (spectrum, out);
    for (std::size_t k = 0; k < spectrum.numel(); ++k)
        ASSERT_EQ (spectrum (k), before (k)) << k;
}

// Hosts prepare several instances at once, each making its plans on its own thread: every filter must
// come out working, at every length.
TEST (CastorFftfilt, FiltersMadeOnManyThreadsAtOnceAllWork)
{
    constexpr int threadCount = 8, rounds = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([t, &failures] {
            for (int round = 0; round < rounds; ++round)
            {
                const int n = 16 << ((t + round) % 7);
                castor::fftfilt f;
                f.init (n);
                // An impulse at sample 3 comes back where it went in.
                matrix<float> impulse (1, static_cast<std::size_t> (n));
                impulse (3) = 1.0f;
                matrix<complex> spectrum;
                f.fftforward (impulse, spectrum);
                matrix<float> out (1, static_cast<std::size_t> (n));
                f.fftbackward (spectrum, out);
                for (int k = 0; k < n; ++k)
                    if (std::abs (out (static_cast<std::size_t> (k)) - (k == 3 ? 1.0f : 0.0f)) > 1e-5f)
                    {
                        ++failures;
                        break;
                    }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (failures.load(), 0);
}
