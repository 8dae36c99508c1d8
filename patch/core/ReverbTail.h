#pragma once

// How long the reverb keeps sounding after an impulse: the time its output takes to fall 90 dB below its
// peak, from the decay law of the core's recirculating networks and comb banks, plus the delays in front
// of and behind the core. Hosts use the figure to keep processing after the input ends.
//
// The slowest mode of a recirculating network lies at the bottom of the spectrum: there the damping
// passes everything, the tap comb peaks and the all-passes delay longest. A loop with gain G and delay
// tau around it loses ln(1/G) nepers every tau seconds. That mode does not start at the peak: an
// impulse spreads over the loop's modes, about one per 1/tau hertz, so the longer the loop the further
// below the peak the slowest one starts, and the fewer of the 90 dB it still has to fall. The starting
// level and the way the comb banks' ringing adds on were fitted to the core's own impulse responses
// (ReverbTailTest renders them). Pure functions; any thread.

#include <algorithm>
#include <cmath>
#include <limits>

namespace RNBO
{

// The settings that shape the tail, in the host parameters' own units.
struct TailSettings
{
    double decayPercent = 50.0; // Decay, 0 to 100
    double sizePercent = 50.0;  // Size, 0 to 100
    double style = 0.0;         // Style, -50 to 50
    double predelayMs = 0.0;    // Predelay, 0 to 500
};

namespace tail_detail
{
constexpr double nepersPerDecibel = 2.302585092994046 / 20.0;

// What the slowest mode still has to fall: 66 dB for the shortest loop (42 ms), 10 dB less for every
// tenfold longer loop.
inline double slowModeDropDb (double loopSeconds) noexcept
{
    constexpr double shortestLoopSeconds = 0.042, dropForShortestDb = 66.0;
    return std::clamp (dropForShortestDb -
                           10.0 * std::log10 (std::max (loopSeconds, 1e-6) / shortestLoopSeconds),
                       0.0, 90.0);
}

// Group delay at DC of an all-pass with feedback g around a line of d: d (1 + g) / (1 - g).
constexpr double allpassDelay (double g, double d)
{
    return d * (1.0 + g) / (1.0 - g);
}

// Loop delay at DC of a recirculating network per unit of size (ms): its input all-pass (0.7), the tap
// pair (a 0.1 comb on a 0.1 feed-forward sum: (1/1.1 + 0.1/0.9) of its time), the second all-pass (0.5)
// and the output tap; the fixed half millisecond of the return line is added once.
constexpr double loopMsPerSize (double allpass1, double taps, double allpass2, double out)
{
    return allpassDelay (0.7, allpass1) + taps * (1.0 / 1.1 + 0.1 / 0.9) + allpassDelay (0.5, allpass2) + out;
}
constexpr double slowestLoopMsPerSize =
    std::max (loopMsPerSize (22.58, 149.6, 60.48, 125.0), loopMsPerSize (30.51, 141.7, 89.24, 106.28));
constexpr double returnLineMs = 0.5;

// The tap comb lifts the loop gain at DC by (1 + 0.1) / (1 - 0.1).
constexpr double tapGainAtDc = 1.1 / 0.9;

// A comb of the banks (input 0.5, feed-forward 0.99, feedback 0.5) peaks one delay after its input and
// then halves each delay: 90 dB below the peak after 15 more delays. Its longest delay is 160 ms per unit
// of size times comb control.
constexpr double combDelaysToFloor = 16.0;
constexpr double longestCombMs = 160.0;

// The diffusion networks in front of the loops: short all-passes and a 0.5 comb on lines of a few ms.
constexpr double diffusionSeconds = 0.05;

// Everything else on the road is short: the top-level damping and four-stage blur (all-passes of gains up
// to 0.75 on lines up to 13 ms), the diffusion networks, the pre-diffusers, the cross-feed echoes, the
// binaural filters and the output section's blur and EXT delay (at most 11.25 ms). Their ringing together
// stays within this allowance.
constexpr double surroundingSeconds = 1.0;
} // namespace tail_detail

// The size signal the core receives: 0.06 + 1.54 s with s the Size fraction.
inline double coreSize (double sizePercent) noexcept
{
    return 0.06 + 1.54 * std::clamp (sizePercent / 100.0, 0.0, 1.0);
}

// The decay gain the core receives: 0.05 + 0.75 x the Decay fraction.
inline double coreDecay (double decayPercent) noexcept
{
    return 0.05 + 0.75 * std::clamp (decayPercent / 100.0, 0.0, 1.0);
}

// The comb control STORE derives from Style: 1 falling linearly to 0.15 as Style rises.
inline double coreCombControl (double style) noexcept
{
    return 1.0 - 0.85 * std::clamp ((style + 50.0) / 100.0, 0.0, 1.0);
}

// Seconds from an impulse until the core's recirculating networks have fallen 90 dB below their peak;
// infinity when a loop no longer loses level.
inline double recirculatingDecaySeconds (double decay, double size) noexcept
{
    using namespace tail_detail;
    const double loopGain = decay * tapGainAtDc;
    if (!(loopGain < 1.0))
        return std::numeric_limits<double>::infinity();
    const double loopSeconds = (returnLineMs + slowestLoopMsPerSize * std::max (size, 0.0)) * 0.001;
    if (loopGain <= 0.0)
        return loopSeconds;
    return slowModeDropDb (loopSeconds) * nepersPerDecibel / -std::log (loopGain) * loopSeconds;
}

// Seconds the comb banks ring on after their input stops, 90 dB down.
inline double combBankSeconds (double size, double combControl) noexcept
{
    using namespace tail_detail;
    return combDelaysToFloor * longestCombMs * 0.001 * std::max (size * combControl, 0.0);
}

// The core alone, in seconds, not rounded. The comb banks ring on what the loops send them: the two
// decays overlap rather than follow each other, so they add as the sides of a right triangle.
inline double coreTailSeconds (double decay, double size, double combControl) noexcept
{
    return std::hypot (recirculatingDecaySeconds (decay, size), combBankSeconds (size, combControl)) +
           tail_detail::diffusionSeconds;
}

// The tail a host should allow for at these settings: whole seconds, rounded up; infinity when the
// reverb would never fall silent.
inline double reverbTailSeconds (const TailSettings& s) noexcept
{
    const double size = coreSize (s.sizePercent);
    const double core = coreTailSeconds (coreDecay (s.decayPercent), size, coreCombControl (s.style));
    const double predelay = std::clamp (s.predelayMs, 0.0, 500.0) * 0.001;
    return std::ceil (core + predelay + tail_detail::surroundingSeconds);
}

} // namespace RNBO
