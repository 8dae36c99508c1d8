#pragma once

// The settings of the output limiter as STORE's limiter list leaves them: LIM's mode part (which source
// each output selector takes, whether lim runs) and lim's levels, look-ahead and envelope values. LIM's list
// inlets write them; the limiter reads them every block.
//
// Threads: written on the audio thread (the limiter list) or while preparing (a new rate); read by the
// limiter's process on the audio thread.

#include "platform/rnbo/RNBO_List.h"

#include <array>

namespace RNBO
{

// LIM's members that the mode inlet writes; the values are those after LIM's initialisation.
struct LimiterModeState
{
    list keptList;
    double splitCount = 1.0;
    double leftSelector = 1.0; // 1..<2 the section's input, 2..<3 lim's output, else silence
    double rightSelector = 1.0;
    double minuend = 0.0;
    double subtrahend = 1.0;
    std::array<double, 2> difference{}; // the subtraction stage keeps its result twice
    double constant = 1.0;
    double muteValue = 0.0;
};

// One envelope stage of lim (one per channel): the coefficient of its fast follower and the factor by
// which its gain recovers per sample.
struct LimiterEnvelopeStage
{
    double coefficientA = 0.0;
    double recoveryFactor = 0.0;
};

// lim's settings; all 0 until the first list (lim is muted until then).
struct LimiterSettings
{
    std::array<double, 8> raw{};       // the list's elements 0 to 7 as received
    double ceilingGain = 0.0;          // linear, from element 3
    double lookahead = 0.0;            // samples, from element 2 (ms)
    double outputGain = 0.0;           // linear, from element 1
    std::array<double, 2> inputGain{}; // linear, per input channel, from element 0
    double samplesA = 0.0, coefficientA = 0.0;
    double samplesB = 0.0, coefficientB = 0.0, recoveryFactor = 0.0;
    std::array<LimiterEnvelopeStage, 2> envelope{};
    std::array<double, 2> crossfade{}; // stereo link of the two channels' detectors
};

} // namespace RNBO
