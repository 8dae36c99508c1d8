#pragma once

// The list inlets of the output limiter that STORE's limiter list reaches: LIM's mode inlet (the list's
// last value picks input, limiter or silence, and mutes lim unless it is the limiter), the output
// section's level step (ceiling, look-ahead, output gain) and lim's settings inlet (input gain, the two
// envelope times as coefficients, the stereo link).
//
// Threads: the thread on which the engine processes the patch; setSampleRate on the preparing thread.
// Lists of up to 16 values are taken without allocating.

#include "patch/objects/ListPair.h"
#include "patch/output/LimiterSettings.h"
#include "platform/rnbo/RNBO_List.h"

#include <array>

namespace RNBO
{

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

class LimiterSettingsInlet
{
public:
    explicit LimiterSettingsInlet (LimiterSettings& limSettings);

    // The output section's step before lim's own inlet: elements 7 to 0 are kept as lim's raw settings;
    // element 3 (dB) is the ceiling, element 2 (ms) the look-ahead in samples at the current rate,
    // element 1 (dB) the output gain. Takes the elements present, from the last down.
    void receiveLevels (const list& values);

    // lim's own inlet, [input gain dB, -, -, -, time A ms, time B ms, crossfade factor, ...]: takes the
    // elements present, from the last used down. Coefficients follow the current sample rate.
    void receiveList (const list& values);

    // The look-ahead and the envelope coefficients are counted in samples, so a new rate applies the last
    // lists (if any) again: the limiter keeps its times in milliseconds.
    void setSampleRate (double rate);
    double sampleRate() const noexcept { return rate; }

private:
    void applyLevels (const list& values);
    void apply (const list& values);

    LimiterSettings& settings;
    double rate = 44100.0;
    list keptLevels, kept;
};

} // namespace RNBO
