#pragma once

// The two list inlets of the output limiter that STORE's limiter list reaches: LIM's mode inlet (the
// list's last value picks input, limiter or silence, and mutes lim unless it is the limiter) and lim's
// settings inlet (input gain, the two envelope times as coefficients, the crossfade factor).
//
// Threads: the thread on which the engine processes the patch; setSampleRate on the preparing thread.
// Lists of up to 16 values are taken without allocating.

#include "patch/objects/ListPair.h"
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

class LimiterModeInlet
{
public:
    // limMuted is lim's muted flag: a muted lim is not processed and reads as silence.
    LimiterModeInlet (LimiterModeState& limState, bool& limMuted);

    void receiveSettingsList (const list& values);

private:
    LimiterModeState& state;
    bool& muted;
    list head, tail;
    ListPair working, result;
};

// lim's fields that the settings inlet writes.
struct LimiterEnvelopeStage
{
    double coefficientA = 0.0;
    double recoveryFactor = 0.0;
};

struct LimiterSettings
{
    std::array<double, 2> inputGain{1.0, 1.0}; // linear, per input channel
    double samplesA = 0.0, coefficientA = 0.0;
    double samplesB = 0.0, coefficientB = 0.0, recoveryFactor = 0.0;
    std::array<LimiterEnvelopeStage, 2> envelope{};
    std::array<double, 2> crossfade{}; // factor f of the two crossfade stages
};

class LimiterSettingsInlet
{
public:
    explicit LimiterSettingsInlet (LimiterSettings& limSettings);

    // [input gain dB, -, -, -, time A ms, time B ms, crossfade factor, ...]: takes the elements present,
    // from the last used down. Coefficients follow the current sample rate.
    void receiveList (const list& values);

    // The envelope coefficients depend on the rate, so a new rate re-applies the last list (if any).
    void setSampleRate (double rate);
    double sampleRate() const noexcept { return rate; }

private:
    void apply (const list& values);

    LimiterSettings& settings;
    double rate = 44100.0;
    list kept;
};

} // namespace RNBO
