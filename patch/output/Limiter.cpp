/*
 * Implements the limiter section. LookaheadLimiter DC-blocks and gains each channel, measures its
 * level, and runs a per-channel gain computer whose smoothed gain scales the signal read back
 * through a look-ahead delay line. Both level buffers are filled before either channel is limited,
 * so the linked detectors see the same samples. LimiterSection runs lim only while unmuted, then
 * picks for each output the input, lim's output or zeros.
 */
#include "patch/output/Limiter.h"

#include "patch/objects/SourceSelector.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

namespace
{
// The DC blocker computes y = u − u1 + 0.9997·y1, a one-zero, one-pole high-pass.
constexpr double dcPole = 0.9997;
constexpr double lowestRecoveryGain = 0.001; // -60 dB: where a released gain starts rising from
constexpr double slowFollowerPower = 0.125;  // the slow follower's coefficient is the fast one's 8th root
constexpr double hugeCoefficient = 0x1p1023;
} // namespace

double LookaheadLimiter::slowFollowerCoefficient (double a) noexcept
{
    // A negative a gives NaN and therefore 0; for example, a = 0.9 gives about 0.9869.
    const double slow = std::pow (a, slowFollowerPower);
    return std::isfinite (slow) && slow < hugeCoefficient ? slow : 0.0;
}

LookaheadLimiter::LookaheadLimiter (ChildPatcher& ownerPatcher) : TimedObject (ownerPatcher) {}

void LookaheadLimiter::initializeMembers()
{
    clock = PatcherClock{};
    muted = true;
    settings = LimiterSettings{};
    for (auto& ch : channels)
    {
        // The delay lines are left alone here; setupObjects and prepare size and clear them.
        ch.previousInput = ch.previousOutput = 0.0;
        ch.c = ch.s1 = ch.s2 = ch.hold = 0.0;
    }
}

void LookaheadLimiter::setupObjects()
{
    for (auto& ch : channels)
    {
        // A 100 ms line, for example 4800 samples at 48000 Hz.
        ch.line.prepare (lineSize());
        ch.c = ch.s1 = ch.s2 = 0.0;
    }
}

void LookaheadLimiter::prepare (SampleRate sampleRate, Index maxBlockSize)
{
    timing.prepare (sampleRate, maxBlockSize, {&yL, &yR, &aL, &aR, &gL, &gR});
    clock.setSampleRate (sampleRate);
    for (auto& ch : channels)
        ch.previousInput = ch.previousOutput = 0.0;
    for (auto& ch : channels)
    {
        ch.line.prepare (lineSize());
        ch.line.reset();
    }
}

void LookaheadLimiter::dcBlock (Channel& ch, double inputGain, const double* in, double* blocked,
                                double* level, Index n) noexcept
{
    double u1 = ch.previousInput, y1 = ch.previousOutput;
    for (Index i = 0; i < n; ++i)
    {
        // A constant input of 1 gives y = 1, then 0.9997, then decays toward 0.
        const double u = in[i] * inputGain;
        const double y = u - u1 + dcPole * y1;
        u1 = u;
        y1 = y;
        blocked[i] = y;
        level[i] = std::fabs (y);
    }
    ch.previousInput = u1;
    ch.previousOutput = y1;
}

void LookaheadLimiter::limit (Channel& ch, std::size_t k, const double* audio, const double* level,
                              const double* other, double* out, double* gains, Index n) noexcept
{
    const double T = settings.ceilingGain;
    const double D = settings.lookahead;
    const double a = settings.envelope[k].coefficientA;
    const double slow = slowFollowerCoefficient (a);
    const double r = settings.envelope[k].recoveryFactor;
    const double link = settings.crossfade[k];
    const double outputGain = settings.outputGain;
    double c = ch.c, s1 = ch.s1, s2 = ch.s2, hold = ch.hold;
    for (Index i = 0; i < n; ++i)
    {
        // The gain is reported before this sample's update.
        gains[i] = c;
        s1 = (s1 - c) * a + c;
        s2 = (s2 - s1) * slow + s1;
        // s1 follows c, and s2 follows s1 more slowly; the lower of the two scales the delayed
        // audio.
        const double g = std::min (s2, s1);

        const double own = level[i];
        // A link of 0 uses the channel's own level and 1 uses the louder channel; 0.5 lies halfway
        // between.
        const double d = own + (std::max (own, other[i]) - own) * link;
        const double target = d != 0.0 ? T / d : 0.0;
        // Over when the current gain would put the detected level above the ceiling. Because c
        // starts at 0, nothing is over right after set-up, so hold counts up.
        const bool over = d * c > T;

        // The line is read before this sample is written, so the read lags the write by D samples.
        double z = ch.line.readInterpolated (D) * g;
        z = z > T ? T : std::max (-T, z);
        out[i] = z * outputGain;

        hold = over ? 0.0 : hold + 1.0;
        // Release starts only after D samples without an overshoot, from at least 0.001. For
        // example, a gain of 0 becomes 0.001·r.
        const double released = hold > D ? std::max (lowestRecoveryGain, c) * r : c;
        // With a ceiling of 1 and a level of 2, the gain drops straight to 0.5; it never exceeds
        // 1.
        c = over ? std::min (1.0, target) : std::min (1.0, released);

        ch.line.write (audio[i]);
        ch.line.advance();
    }
    ch.c = c;
    ch.s1 = s1;
    ch.s2 = s2;
    ch.hold = hold;
}

void LookaheadLimiter::process (const SampleValue* const* inputs, SampleValue* const* outputs,
                                Index n) noexcept
{
    const double* in0 = inputs[0];
    const double* in1 = inputs[1];
    double* out0 = outputs[0];
    double* out1 = outputs[1];
    // The third output is the sum of both channels' gains.
    double* gainSum = outputs[2];
    dcBlock (channels[0], settings.inputGain[0], in0, yL.data(), aL.data(), n);
    dcBlock (channels[1], settings.inputGain[1], in1, yR.data(), aR.data(), n);
    limit (channels[1], 1, yR.data(), aR.data(), aL.data(), out1, gR.data(), n);
    limit (channels[0], 0, yL.data(), aL.data(), aR.data(), out0, gL.data(), n);
    for (Index i = 0; i < n; ++i)
        gainSum[i] = gR.data()[i] + gL.data()[i];
    clock.sampleCounter += static_cast<double> (n);
}

LimiterSection::LimiterSection (ChildPatcher& ownerPatcher) : TimedObject (ownerPatcher), lim (ownerPatcher)
{
    mode.keptList.reserve (typicalLength);
    keptSettings.reserve (typicalLength);
}

void LimiterSection::initializeMembers()
{
    clock = PatcherClock{};
    // Back to the initial values; the kept list keeps its reserved storage for the audio thread.
    list kept = std::move (mode.keptList);
    kept.clear();
    mode = LimiterModeState{};
    mode.keptList = std::move (kept);
    keptSettings.clear();
}

void LimiterSection::prepare (SampleRate sampleRate, Index maxBlockSize)
{
    timing.prepare (sampleRate, maxBlockSize, {&zeros, &workL, &workR, &discard});
    clock.setSampleRate (sampleRate);
    // A new rate re-applies the kept settings in samples and coefficients.
    settingsInlet.setSampleRate (sampleRate);
}

void LimiterSection::receiveSettings (const list& values, MillisecondTime outTime)
{
    syncTime (outTime);
    // The mode comes first because it sets lim.muted before the levels and timing change.
    modeInlet.receiveSettingsList (values);
    syncTime (outTime);
    keptSettings = values;
    lim.syncTime (getCurrentTime());
    settingsInlet.receiveLevels (values);
    lim.syncTime (getCurrentTime());
    settingsInlet.receiveList (values);
}

void LimiterSection::process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept
{
    const double* in0 = inputs[0];
    const double* in1 = inputs[1];
    // A muted lim writes zeros, so a mode that selects lim's output gives silence; lim's gain sum
    // is discarded.
    if (lim.muted)
    {
        zeroSignal (workL.data(), n);
        zeroSignal (workR.data(), n);
        zeroSignal (discard.data(), n);
    }
    else
    {
        double* limOutputs[3] = {workL.data(), workR.data(), discard.data()};
        lim.process (inputs, limOutputs, n);
    }
    copySignal (selectSource (mode.leftSelector, in0, workL.data(), zeros.data()), outputs[0], n);
    copySignal (selectSource (mode.rightSelector, in1, workR.data(), zeros.data()), outputs[1], n);
    clock.sampleCounter += static_cast<double> (n);
}

} // namespace RNBO
