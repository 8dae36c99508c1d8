// Spectra for the build-time generator: a radix-2 FFT and the minimum-phase response of a magnitude.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

namespace hrirgen
{

using Complex = std::complex<double>;

// In-place FFT of a power-of-two length; sign -1 forward, +1 inverse without the 1/N.
inline void fft (std::vector<Complex>& x, int sign)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const Complex step = std::polar (1.0, double (sign) * 2.0 * std::numbers::pi / double (len));
        for (std::size_t start = 0; start < n; start += len)
        {
            Complex w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const Complex a = x[start + k], b = x[start + k + len / 2] * w;
                x[start + k] = a + b;
                x[start + k + len / 2] = a - b;
                w *= step;
            }
        }
    }
}

// Spectrum of a real signal zero-padded to size (a power of two): bins 0 .. size / 2.
inline std::vector<Complex> spectrum (const std::vector<double>& signal, std::size_t size)
{
    std::vector<Complex> x (size, 0.0);
    for (std::size_t n = 0; n < signal.size() && n < size; ++n)
        x[n] = signal[n];
    fft (x, -1);
    x.resize (size / 2 + 1);
    return x;
}

// The minimum-phase response of a magnitude given at bins 0 .. size / 2 of a size-point FFT, by folding
// its real cepstrum; its first taps samples.
inline std::vector<double> minimumPhase (const std::vector<double>& magnitude, std::size_t taps)
{
    const std::size_t size = 2 * (magnitude.size() - 1);
    std::vector<Complex> x (size);
    for (std::size_t k = 0; k < size; ++k)
        x[k] = std::log (std::max (magnitude[k < magnitude.size() ? k : size - k], 1e-12));
    fft (x, +1);
    for (std::size_t n = 1; n < size / 2; ++n)
    {
        x[n] *= 2.0;
        x[size - n] = 0.0;
    }
    for (auto& c : x)
        c /= double (size);
    fft (x, -1);
    for (auto& c : x)
        c = std::exp (c);
    fft (x, +1);
    std::vector<double> h (taps);
    for (std::size_t n = 0; n < taps && n < size; ++n)
        h[n] = x[n].real() / double (size);
    return h;
}

} // namespace hrirgen
