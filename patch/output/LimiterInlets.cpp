/*
 * Turns STORE's limiter list into LIM's state. The mode inlet splits off the list's last values,
 * which set both output selectors and lim's mute. The settings inlet converts decibels and
 * milliseconds into gains, sample counts and decay coefficients at the current rate, and keeps its
 * lists so a rate change can re-apply them.
 */
#include "patch/output/LimiterInlets.h"
#include "patch/PatchSupport.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

namespace
{
constexpr Index reservedLength = 16;
// This is ln(0.001).
constexpr double lnOneThousandth =
    -6.9077552789821; // a coefficient exp(ln(0.001) / n) falls 60 dB in n samples

// The coefficient of a time in samples; a time of 0 samples uses one second's worth instead.
double decayCoefficient (double samples, double rate) noexcept
{
    // For example, 10 ms at 48000 Hz is 480 samples, which gives about 0.98571.
    return std::exp (lnOneThousandth / (samples == 0.0 ? rate : samples));
}
} // namespace

LimiterModeInlet::LimiterModeInlet (LimiterModeState& limState, bool& limMuted)
    : state (limState), muted (limMuted)
{
    state.keptList.reserve (reservedLength);
    for (auto* l : {&head, &tail, &working[0], &working[1], &result[0], &result[1]})
        l->reserve (reservedLength);
}

void LimiterModeInlet::receiveSettingsList (const list& values)
{
    state.keptList = values;

    // Split off the last `splitCount` values: they carry the mode. The pairs are cleared, not released,
    // so the next list reuses their storage.
    const double k = std::max (0.0, state.splitCount);
    const double n = static_cast<double> (values.size());
    head.clear();
    tail.clear();
    for (Index i = 0; i < values.size(); ++i)
        (static_cast<double> (i) < n - k ? head : tail).push (values.begin()[i]);
    initListPair (&working);
    working[0] = head;
    working[1] = tail;
    copyListPair (&result, &working);
    const list& modePart = result[1];

    // An empty tail gives mode 0.
    const double m = modePart.size() >= 1 ? modePart.begin()[0] : 0.0;
    state.leftSelector = m;
    state.rightSelector = m;
    if (modePart.size() >= 2)
        state.subtrahend = modePart.begin()[1];
    state.minuend = m;
    const double difference = state.minuend - state.subtrahend;
    state.difference = {difference, difference};
    state.muteValue = state.constant - difference;
    // lim runs only when constant − (m − subtrahend) is exactly 0.
    muted = state.muteValue != 0.0; // a NaN counts as not 0

    initListPair (&working);
    initListPair (&result);
}

LimiterSettingsInlet::LimiterSettingsInlet (LimiterSettings& limSettings) : settings (limSettings)
{
    kept.reserve (reservedLength);
    keptLevels.reserve (reservedLength);
}

void LimiterSettingsInlet::receiveLevels (const list& values)
{
    keptLevels = values;
    applyLevels (values);
}

void LimiterSettingsInlet::receiveList (const list& values)
{
    kept = values;
    apply (values);
}

void LimiterSettingsInlet::setSampleRate (double newRate)
{
    // The same rate changes nothing; empty kept lists are not applied.
    if (newRate == rate)
        return;
    rate = newRate;
    if (!keptLevels.empty())
        applyLevels (keptLevels);
    if (!kept.empty())
        apply (kept);
}

void LimiterSettingsInlet::applyLevels (const list& values)
{
    const Index n = values.size();
    const double* v = values.begin();
    // Indices run downward over at most raw.size() elements; index 0 is stored only in raw.
    for (Index i = n < settings.raw.size() ? n : settings.raw.size(); i-- > 0;)
    {
        settings.raw[i] = v[i];
        if (i == 3)
            settings.ceilingGain = std::pow (10.0, v[3] * 0.05);
        else if (i == 2)
            settings.lookahead = v[2] * rate * 0.001;
        else if (i == 1)
            settings.outputGain = std::pow (10.0, v[1] * 0.05);
    }
}

void LimiterSettingsInlet::apply (const list& values)
{
    const Index n = values.size();
    const double* v = values.begin();
    if (n > 6)
        settings.crossfade = {v[6], v[6]};
    if (n > 5)
    {
        settings.samplesB = rate * v[5] * 0.001;
        settings.coefficientB = decayCoefficient (settings.samplesB, rate);
        // r is the inverse of the release coefficient, so a gain of 0.001 reaches 1 in samplesB
        // samples; at 48000 Hz, 100 ms gives 4800.
        settings.recoveryFactor = settings.coefficientB == 0.0 ? 0.0 : 1.0 / settings.coefficientB;
        for (auto& stage : settings.envelope)
            stage.recoveryFactor = settings.recoveryFactor;
    }
    if (n > 4)
    {
        settings.samplesA = rate * v[4] * 0.001;
        settings.coefficientA = decayCoefficient (settings.samplesA, rate);
        for (auto& stage : settings.envelope)
            stage.coefficientA = settings.coefficientA;
    }
    // Elements 1 to 3 belong to applyLevels and are not used here.
    if (n > 0)
    {
        const double gain = dbToGain (v[0]);
        settings.inputGain = {gain, gain};
    }
}

} // namespace RNBO
