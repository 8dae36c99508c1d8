#pragma once

// "del" (RandomDelayPair), the second stage of the EXT chain: two short delay lines cross-feed the
// stereo pair (left input to right output, right to left). Each line's delay time glides towards a new
// random target every 2000 ms within the range EXT gives, and a new delay time is taken up by a 50 ms
// crossfade from the old tap. The delayed signal is low-passed and mixed with the other channel's input
// at equal power; with both mix amounts at 0 the pair passes its inputs unchanged.
//
// Threads: initialize, setupObjects and prepareToProcess on the preparing thread (they
// may allocate); process, the setters, messages and clock events on the audio thread, allocation-free.

#include "patch/objects/Clocks.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/DelayLine.h"
#include "patch/objects/OnePole.h"
#include "patch/objects/RandomSource.h"
#include "patch/objects/SegmentRamp.h"
#include "patch/objects/SignalMonitor.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// A delay line whose read moves to a new delay time by crossfading from the old tap over 50 ms; delay
// times that arrive during a crossfade are ignored until it ends.
class CrossfadeDelay
{
public:
    explicit CrossfadeDelay (std::string name) : line (std::move (name)) {}

    // Longest delay in samples at a rate: 50 ms, at least 2.
    static double sizeFor (double sampleRate) noexcept { return 0.05 * sampleRate; }

    // Sizes the line for the rate, clears it and starts the next read without a crossfade. May allocate
    // when the rate grew.
    void prepare (const ProcessSpec& spec)
    {
        line.prepare (sizeFor (spec.sampleRate));
        length = static_cast<int> (spec.sampleRate * 50.0 * 0.001);
        reset();
    }

    // Zeros in the line; the next read takes its delay without a crossfade. Never allocates.
    void reset() noexcept
    {
        line.reset();
        fade.current = -1.0;
        fade.counter = 0.0;
    }

    // For each sample: reads the delayed sample for delay d[i] (samples) into y[i], then writes x[i]
    // (y may be x or d).
    void process (const double* x, const double* d, double* y, int n) noexcept
    {
        // Local copies of the crossfade state and of the line's (its cursor): stores into y cannot alias
        // them, so they stay in registers.
        Fade f = fade;
        DelayLine::Cursor cursor (line);
        for (int i = 0; i < n; ++i)
            y[i] = step<true> (f, cursor, x[i], d[i]);
        fade = f;
    }

    // n samples of the delay times d gone by unheard: the crossfade where process leaves it; the line
    // stands.
    void follow (const double* d, int n) noexcept
    {
        Fade f = fade;
        DelayLine::Cursor cursor (line);
        for (int i = 0; i < n; ++i)
            step<false> (f, cursor, 0.0, d[i]);
        fade = f;
    }

private:
    struct Fade
    {
        double current = -1.0, previous = 0.0, counter = 0.0;
    };

    // One sample of process (Sounding) or of follow: the crossfade moves on; sounding, the line is read
    // and written too.
    template <bool Sounding> double step (Fade& f, DelayLine::Cursor& cursor, double x, double d) const noexcept
    {
        if (f.current == -1.0)
            f.current = d;
        double y = 0.0;
        if (f.counter > 0.0)
        {
            if constexpr (Sounding)
            {
                const double h = f.counter / length;
                y = cursor.read (f.current) * (1.0 - h) + cursor.read (f.previous) * h;
            }
            f.counter -= 1.0;
        }
        else if (d != f.current)
        {
            f.counter = length - 1;
            f.previous = f.current;
            f.current = d;
            if constexpr (Sounding)
                y = cursor.read (f.previous);
        }
        else if constexpr (Sounding)
        {
            y = cursor.read (f.current);
        }
        if constexpr (Sounding)
        {
            cursor.write (x);
            cursor.advance();
        }
        return y;
    }

    DelayLine line;
    Fade fade;
    int length = 0;
};

class RandomDelayPair : public ChildPatcher
{
public:
    static constexpr ClockId clockAId = 1935387534;
    static constexpr ClockId clockBId = -1987572531;

    RandomDelayPair();

    // Set-up: lines sized for 44100 Hz, monitors passing, number boxes float, random sources B then A
    // seeded from the patch's shared state. May allocate.
    void setupObjects() override;
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    // Takes the time, schedules the start-up message and restarts the clocks that are on.
    void startUp (MillisecondTime now) override;

    // What EXT writes (EXT re-times del first).
    void setLowpassFrequencies (double hz) noexcept { lowpassFrequency = {hz, hz}; }
    void setMixAmounts (double m) noexcept { mix = {m, m}; }
    // Value inlets of the delay-range boxes: number_obj-13 for line 1, number_obj-37 for line 2.
    void setRangeB (double v);
    void setRangeA (double v);

    // The mute switch of the parent: while not 0 the parent skips process.
    std::int64_t muted = 1;

    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v) override;
    void handleList (MessageTag tag, MessageTag objectId, const list& values) override;
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;

    const CrossfadeDelay& line (int k) const noexcept { return lines[static_cast<std::size_t> (k)]; }

protected:
    void initializeMembers() override;
    void setupObjectsForRate() override;
    void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;
    // The delay times glide on and the lines' crossfades follow them; the lines and low-passes stand.
    void restObjects (Index n) noexcept override;
    void onClock (ClockId id, bool hasValue, ParameterValue value) override;

private:
    // One random-target path: clock, random source, scale to 0.75..1.25, multiply by the range, ramp.
    struct TargetPath
    {
        explicit TargetPath (ClockId id) noexcept : clock (id, 2000.0) {}

        PeriodicClock clock;
        Toggle toggle;
        RandomSource random;
        MultiplyObject multiply{1.0};
        SegmentRamp ramp{2000.0, 20.0};
    };
    // The path's delay times over the next n samples, in samples, into out (w0 or w2; w0 and w1 are
    // scratch).
    const double* delayTimes (TargetPath& path, const SignalMonitor& monitor, double* out, int n) noexcept;
    void drawTarget (TargetPath& path);
    void setToggle (TargetPath& path, double v);
    void setRange (TargetPath& path, NumberBox& box, double v);
    SignalMonitor* findMonitor (MessageTag objectId) noexcept;
    void runStartupMessage();

    static constexpr ScaleObject targetScale{0.0, 1.0, 0.75, 1.25, 1.0};

    TargetPath pathA{clockAId}, pathB{clockBId}; // A times line 2, B times line 1
    NumberBox rangeABox, rangeBBox;
    std::array<SignalMonitor, 4> monitors; // number~_obj-10, -22, -29, -9
    std::array<CrossfadeDelay, 2> lines{CrossfadeDelay{"delaytilde_01_del"},
                                        CrossfadeDelay{"delaytilde_02_del"}};
    std::array<OnePole, 2> lowpass;
    std::array<double, 2> lowpassFrequency{2000.0, 2000.0};
    std::array<double, 2> mix{};
    SignalBuffer w0, w1, w2;
};

} // namespace RNBO
