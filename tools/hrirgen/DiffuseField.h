// Diffuse-field equalisation of a measured HRIR set, for the build-time generator.
//
// The KEMAR responses are raw: they carry the ear-canal resonance of the dummy head (about +16 dB near
// 2.5 kHz in the average over all directions). Convolved with a reverb tail, which reaches the head from
// every direction at once, that colouring is all one hears. Dividing every response by the average over
// all directions and both ears (smoothed to third octaves, held constant outside [lowestHz, highestHz],
// and made minimum-phase so that arrival times and interaural delays stay as measured) keeps what differs
// between directions and drops what they share. The measuring loudspeaker's weak low end is not the
// equaliser's: the generator rebuilds it before and after (LowEnd.h).
#pragma once

#include "Spectrum.h"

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
    static constexpr double lowestHz = 150.0; // below it the responses are flat once rebuilt
    static constexpr double highestHz = 16000.0;
    static constexpr double maxCorrectionDb = 24.0; // range of the correction, lowest to highest gain

    // responses: every measured response of both ears, all of one length, at sampleRate.
    DiffuseFieldEqualiser (const std::vector<std::vector<float>>& responses, double sampleRate)
        : rate (sampleRate)
    {
        average.assign (bins, 0.0);
        for (const auto& ir : responses)
        {
            const auto s = spectrum (std::vector<double> (ir.begin(), ir.end()), fftSize);
            for (std::size_t k = 0; k < bins; ++k)
                average[k] += std::norm (s[k]);
        }
        for (double& p : average)
            p /= double (std::max<std::size_t> (1, responses.size()));
        filter = fadedMinimumPhase (correctionMagnitude());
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

    // The minimum-phase response of a magnitude, cut to filterTaps with a half-Hann fade over the last
    // eighth.
    static std::vector<double> fadedMinimumPhase (const std::vector<double>& magnitude)
    {
        std::vector<double> h = minimumPhase (magnitude, filterTaps);
        const std::size_t fade = filterTaps / 8;
        for (std::size_t n = filterTaps - fade; n < filterTaps; ++n)
            h[n] *= 0.5 * (1.0 + std::cos (std::numbers::pi * double (n - (filterTaps - fade) + 1) /
                                           double (fade + 1)));
        return h;
    }

    double rate;
    std::vector<double> average;
    std::vector<double> filter;
};

} // namespace hrirgen
