// Flat low end for the measured responses, for the build-time generator.
//
// Below a few hundred hertz a head is acoustically transparent: a response there is a gain and a delay.
// The measurement has little below that (its loudspeaker's weak low end), and a set a few milliseconds
// long cannot carry a correction that reaches much lower, so the responses are rebuilt instead. Each one,
// cut to the sets' length, is made again below the crossover as the minimum-phase response (the shortest
// one, so it fits that length) of its own magnitude held at the crossover's level below it, delayed to
// the measured onset; above the crossover it stays as measured, so the level and time differences
// between the ears stay too. The two meet in a crossfade over the octave around the crossover.
#pragma once

#include "Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace hrirgen
{

class LowEndExtender
{
public:
    // Averaged over every direction and both ears, the diffuse-field equalised responses cut to 2.9 ms
    // hold within half a decibel of their 1 kHz level down to about 320 Hz and fall below it (1.5 dB
    // down at 250 Hz, 9 dB at 50 Hz): below, the loudspeaker and the cut decide the level, not the head.
    static constexpr double crossoverHz = 320.0;
    static constexpr std::size_t fftSize = 4096;
    // The onset is the first sample that reaches this fraction of the response's peak.
    static constexpr double onsetFraction = 0.1;

    // taps: the sets' length at sampleRate.
    LowEndExtender (double sampleRate, std::size_t setTaps) : rate (sampleRate), taps (setTaps) {}

    // The response's first taps samples rebuilt, then zeros up to its own length.
    std::vector<float> apply (const std::vector<float>& ir) const
    {
        std::vector<double> measured (taps, 0.0);
        std::copy_n (ir.begin(), std::min (taps, ir.size()), measured.begin());
        const auto s = spectrum (measured, fftSize);

        std::vector<double> magnitude (s.size());
        for (std::size_t k = 0; k < s.size(); ++k)
            magnitude[k] = std::abs (s[k]);
        const double level = crossoverLevel (magnitude);
        for (std::size_t k = 0; k < s.size() && binHz (k) < crossoverHz; ++k)
            magnitude[k] = level;

        const std::vector<double> minimum = minimumPhase (magnitude, taps);
        const std::size_t from = onset (measured), own = onset (minimum);
        const std::size_t delay = from > own ? from - own : 0;
        std::vector<double> rebuilt (taps, 0.0);
        for (std::size_t n = 0; n + delay < taps; ++n)
            rebuilt[n + delay] = minimum[n];
        const auto r = spectrum (rebuilt, fftSize);

        // Raised cosine in log frequency: all rebuilt half an octave below the crossover, all measured
        // half an octave above.
        std::vector<Complex> joined (fftSize);
        for (std::size_t k = 0; k < s.size(); ++k)
        {
            const double octaves =
                k == 0 ? -0.5 : std::clamp (std::log2 (binHz (k) / crossoverHz), -0.5, 0.5);
            const double low = 0.5 * (1.0 - std::sin (std::numbers::pi * octaves));
            joined[k] = low * r[k] + (1.0 - low) * s[k];
            if (k > 0 && k < fftSize / 2)
                joined[fftSize - k] = std::conj (joined[k]);
        }
        fft (joined, +1);
        std::vector<float> out (ir.size(), 0.0f);
        for (std::size_t n = 0; n < taps && n < out.size(); ++n)
            out[n] = static_cast<float> (joined[n].real() / double (fftSize));
        return out;
    }

    static std::size_t onset (const std::vector<double>& x)
    {
        double peak = 0.0;
        for (double v : x)
            peak = std::max (peak, std::abs (v));
        for (std::size_t n = 0; n < x.size(); ++n)
            if (std::abs (x[n]) >= onsetFraction * peak)
                return n;
        return 0;
    }

private:
    double binHz (std::size_t k) const { return double (k) * rate / double (fftSize); }

    // The power average over the third octave around the crossover.
    double crossoverLevel (const std::vector<double>& magnitude) const
    {
        double sum = 0.0;
        int count = 0;
        for (std::size_t k = 0; k < magnitude.size(); ++k)
            if (binHz (k) >= crossoverHz * std::pow (2.0, -1.0 / 6.0) &&
                binHz (k) <= crossoverHz * std::pow (2.0, 1.0 / 6.0))
            {
                sum += magnitude[k] * magnitude[k];
                ++count;
            }
        return std::sqrt (sum / std::max (count, 1));
    }

    double rate;
    std::size_t taps;
};

} // namespace hrirgen
