// Diffuse-field equalisation of a measured HRIR set, for the build-time generator.
//
// The KEMAR responses are raw: they carry the ear-canal resonance of the dummy head (about +16 dB near
// 2.5 kHz in the average over all directions) and the measuring loudspeaker's weak low end. Convolved
// with a reverb tail, which reaches the head from every direction at once, that colouring is all one
// hears. Dividing every response by the average over all directions and both ears (smoothed to third
// octaves, held constant outside the band the loudspeaker reproduced, and made minimum-phase so that
// arrival times and interaural delays stay as measured) keeps what differs between directions and drops
// what they share.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace hrirgen
{

class DiffuseFieldEqualiser
{
public:
    static constexpr std::size_t fftSize = 2048;
    static constexpr double lowestHz = 150.0; // below it the loudspeaker gave too little to correct
    static constexpr double highestHz = 16000.0;
    static constexpr double maxCorrectionDb = 24.0; // range of the correction, lowest to highest gain

    // responses: every measured response of both ears, all of one length, at sampleRate.
    DiffuseFieldEqualiser (const std::vector<std::vector<float>>& responses, double sampleRate)
        : rate (sampleRate), twiddles (fftSize)
    {
        for (std::size_t n = 0; n < fftSize; ++n)
            twiddles[n] = std::polar (1.0, -2.0 * std::numbers::pi * double (n) / double (fftSize));
        average.assign (bins, 0.0);
        for (const auto& ir : responses)
        {
            const auto spectrum = transform (ir);
            for (std::size_t k = 0; k < bins; ++k)
                average[k] += std::norm (spectrum[k]);
        }
        for (double& p : average)
            p /= double (std::max<std::size_t> (1, responses.size()));
        filter = minimumPhase (correctionMagnitude());
    }

    // Average power over all responses, per bin (0 .. fftSize / 2), before correction.
    const std::vector<double>& averagePower() const { return average; }
    const std::vector<double>& correction() const { return filter; }

    // The response convolved with the correction, cut to its own length.
    std::vector<float> apply (const std::vector<float>& ir) const
    {
        std::vector<float> out (ir.size(), 0.0f);
        for (std::size_t n = 0; n < ir.size(); ++n)
        {
            double acc = 0.0;
            for (std::size_t k = 0; k <= n && k < filter.size(); ++k)
                acc += filter[k] * double (ir[n - k]);
            out[n] = static_cast<float> (acc);
        }
        return out;
    }

private:
    static constexpr std::size_t bins = fftSize / 2 + 1;
    static constexpr std::size_t filterTaps = 512;

    double binHz (std::size_t k) const { return double (k) * rate / double (fftSize); }

    // Plain DFT of a real signal, zero-padded to fftSize: a build-time tool has the time, and needs no
    // transform library of its own.
    std::vector<std::complex<double>> transform (const std::vector<float>& x) const
    {
        std::vector<std::complex<double>> out (bins);
        const std::size_t n = std::min (x.size(), fftSize);
        for (std::size_t k = 0; k < bins; ++k)
        {
            std::complex<double> acc = 0.0;
            for (std::size_t t = 0; t < n; ++t)
                acc += double (x[t]) * twiddles[(k * t) % fftSize];
            out[k] = acc;
        }
        return out;
    }

    // Full complex DFT (sign -1) or its inverse without the 1/N (sign +1).
    std::vector<std::complex<double>> dft (const std::vector<std::complex<double>>& x, int sign) const
    {
        std::vector<std::complex<double>> out (fftSize);
        for (std::size_t k = 0; k < fftSize; ++k)
        {
            std::complex<double> acc = 0.0;
            for (std::size_t t = 0; t < fftSize; ++t)
            {
                const auto w = twiddles[(k * t) % fftSize];
                acc += x[t] * (sign < 0 ? w : std::conj (w));
            }
            out[k] = acc;
        }
        return out;
    }

    // Inverse of the third-octave smoothed average amplitude, held flat outside [lowestHz, highestHz],
    // limited to maxCorrectionDb of range and 1 at 1 kHz.
    std::vector<double> correctionMagnitude() const
    {
        std::vector<double> smoothed (bins, 0.0);
        for (std::size_t k = 0; k < bins; ++k)
        {
            const double f = std::clamp (binHz (k), lowestHz, highestHz);
            double sum = 0.0;
            int count = 0;
            for (std::size_t j = 1; j < bins; ++j)
                if (binHz (j) >= f * std::pow (2.0, -1.0 / 6.0) && binHz (j) <= f * std::pow (2.0, 1.0 / 6.0))
                {
                    sum += average[j];
                    ++count;
                }
            smoothed[k] = count > 0 ? sum / count : average[k];
        }
        std::vector<double> db (bins);
        for (std::size_t k = 0; k < bins; ++k)
            db[k] = -10.0 * std::log10 (std::max (smoothed[k], 1e-20));
        const double reference =
            db[static_cast<std::size_t> (std::lround (1000.0 / rate * double (fftSize)))];
        const double lowest = *std::min_element (db.begin(), db.end());
        for (double& d : db)
            d = std::min (d, lowest + maxCorrectionDb) - reference;
        std::vector<double> magnitude (bins);
        for (std::size_t k = 0; k < bins; ++k)
            magnitude[k] = std::pow (10.0, db[k] / 20.0);
        return magnitude;
    }

    // The minimum-phase response of a magnitude, by folding its real cepstrum; cut to filterTaps with a
    // half-Hann fade over the last eighth.
    std::vector<double> minimumPhase (const std::vector<double>& magnitude) const
    {
        std::vector<std::complex<double>> logMagnitude (fftSize);
        for (std::size_t k = 0; k < fftSize; ++k)
            logMagnitude[k] = std::log (magnitude[k < bins ? k : fftSize - k]);
        auto cepstrum = dft (logMagnitude, +1);
        for (auto& c : cepstrum)
            c /= double (fftSize);
        std::vector<std::complex<double>> folded (fftSize, 0.0);
        folded[0] = cepstrum[0];
        folded[fftSize / 2] = cepstrum[fftSize / 2];
        for (std::size_t n = 1; n < fftSize / 2; ++n)
            folded[n] = 2.0 * cepstrum[n];
        auto spectrum = dft (folded, -1);
        for (auto& s : spectrum)
            s = std::exp (s);
        const auto impulse = dft (spectrum, +1);
        std::vector<double> h (filterTaps);
        const std::size_t fade = filterTaps / 8;
        for (std::size_t n = 0; n < filterTaps; ++n)
        {
            double g = 1.0;
            if (n >= filterTaps - fade)
                g = 0.5 * (1.0 + std::cos (std::numbers::pi * double (n - (filterTaps - fade) + 1) /
                                           double (fade + 1)));
            h[n] = impulse[n].real() / double (fftSize) * g;
        }
        return h;
    }

    double rate;
    std::vector<std::complex<double>> twiddles;
    std::vector<double> average;
    std::vector<double> filter;
};

} // namespace hrirgen
