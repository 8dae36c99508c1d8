#pragma once

// The last stage of the output section: "lim", a stereo look-ahead peak limiter, inside "LIM", which
// picks per output the section's input (mode 1), lim's output (mode 2) or silence, and runs lim only in
// mode 2. lim DC-blocks each channel, delays it by the look-ahead and computes the gain from the
// undelayed signal, so the gain is already down when a peak leaves the delay line; each channel's detector
// can be linked to the louder channel. From set-up the gain is 0: it holds for the look-ahead, then fades
// in from -60 dB at the release rate.
//
// Threads: initializeMembers, setupObjects and prepare on the preparing thread (they may
// allocate); process and the settings list (STORE's limiter list through LIM's inlets) on the audio
// thread, allocation-free.

#include "patch/objects/DelayLine.h"
#include "patch/objects/ListObjects.h"
#include "patch/output/LimiterInlets.h"
#include "patch/output/UnitTiming.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

class LookaheadLimiter : public TimedObject
{
public:
    explicit LookaheadLimiter (ChildPatcher& owner);

    // Every value back to 0, muted, rate 44100.
    void initializeMembers() override;
    // The look-ahead lines take 100 ms at the current rate; the gains start again from 0. May allocate.
    void setupObjects() override;
    // Sizes the work buffers, clears the DC blockers and both lines (re-sized for 100 ms at the rate); OUT
    // prepares its grandchildren on the first prepare and after a change of rate or block size. Gains,
    // hold counts and settings stay. May allocate.
    void prepare (SampleRate sampleRate, Index maxBlockSize) override;

    // Inputs left, right; outputs left, right and the sum of both channels' gains. Inputs and outputs
    // must not overlap.
    void process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;

    // The slow follower's coefficient for a fast one a: a^(1/8), or 0 when that is not finite or at least
    // 2^1023.
    static double slowFollowerCoefficient (double a) noexcept;

    bool muted = true;
    LimiterSettings settings;

    // The gain each channel applies next (0 after set-up); the look-ahead lines.
    double gain (int channel) const noexcept { return channels[static_cast<std::size_t> (channel)].c; }
    const DelayLine& line (int channel) const noexcept
    {
        return channels[static_cast<std::size_t> (channel)].line;
    }

private:
    struct Channel
    {
        explicit Channel (const char* lineName) : line (lineName) {}
        double previousInput = 0.0, previousOutput = 0.0; // DC blocker
        double c = 0.0, s1 = 0.0, s2 = 0.0, hold = 0.0;
        DelayLine line;
    };

    double lineSize() const noexcept { return clock.sampleRate / 10.0; }
    // Input gain and DC blocker over the block: y into `blocked`, |y| into `level`.
    static void dcBlock (Channel& ch, double inputGain, const double* in, double* blocked, double* level,
                         Index n) noexcept;
    // The limiter core of one channel over the block.
    void limit (Channel& ch, std::size_t k, const double* audio, const double* level, const double* other,
                double* out, double* gains, Index n) noexcept;

    std::array<Channel, 2> channels{Channel{"gen_07_delay_1"}, Channel{"gen_08_delay_1"}};
    UnitTiming timing;
    SignalBuffer yL, yR, aL, aR, gL, gR;
};

class LimiterSection : public TimedObject
{
public:
    explicit LimiterSection (ChildPatcher& owner);

    // Mode 1: both outputs take the input until the first settings list; lim starts muted.
    void initializeMembers() override;
    // Its own work buffers; the look-ahead and envelope follow the rate: a new rate applies the kept
    // settings again. lim is prepared by OUT as a grandchild of its own. May allocate.
    void prepare (SampleRate sampleRate, Index maxBlockSize) override;
    // Inputs and outputs left, right; they must not overlap.
    void process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;

    // STORE's limiter list: the mode inlet, then lim's levels and look-ahead, then lim's own inlet, each
    // after re-timing the receiver to OUT's time (LIM's for lim).
    void receiveSettings (const list& values, MillisecondTime outTime);

    LimiterModeState mode;
    list keptSettings; // the settings list as LIM keeps it a second time
    LookaheadLimiter lim;
    // The settings list reaches both: the mode inlet first, then lim's settings.
    LimiterModeInlet modeInlet{mode, lim.muted};
    LimiterSettingsInlet settingsInlet{lim.settings};

private:
    UnitTiming timing;
    SignalBuffer zeros, workL, workR, discard;
};

} // namespace RNBO
