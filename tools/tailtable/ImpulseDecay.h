#pragma once

// Offline measurement of the whole patch's tail: renders an impulse through the real top patcher at some
// host-parameter settings and times how long its output takes to fall 90 dB below its peak. The table
// tool runs it per setting class; nothing here runs inside the plug-in.
//
// Threads: any; measurements may run side by side (each seeds its processor under a lock).

#include <string>
#include <utility>
#include <vector>

namespace twv_tail
{

// Host parameters by name ("Decay", "Size_Std", ...) and their values in the parameters' own units.
using Settings = std::vector<std::pair<std::string, double>>;

struct Measurement
{
    double seconds = 0.0;  // from the impulse to the last output sample within 90 dB of the peak
    double peak = 0.0;     // the output's peak magnitude
    double peakAt = 0.0;   // and when it came, in seconds after the impulse
    double rendered = 0.0; // seconds rendered after the impulse
};

// Renders at `sampleRate` with the patch's random sources seeded from `seed`, until the output has stayed
// more than 90 dB below its peak for long enough to tell the decay has ended (or `limitSeconds`).
// Throws std::invalid_argument for a parameter name the patch does not have.
Measurement measureImpulseDecay (const Settings& settings, double sampleRate, double seed,
                                 double limitSeconds = 600.0);

} // namespace twv_tail
