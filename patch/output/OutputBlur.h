#pragma once

// "Blur~" (OutputBlurDiffuser), the first stage of the EXT chain: a stereo diffuser of eight allpass
// stages in two cross-coupled chains with one-pole low-passes between them. Six stage delays of a few
// milliseconds swing by up to 1 ms with four slow cosine oscillators, whose rates are drawn anew (0 to
// 0.1 Hz) once a second. Each output carries both inputs.
//
// Threads: initialize, setupObjects and prepareToProcess on the preparing thread (they may allocate);
// process, messages and clock events on the audio thread, allocation-free.

#include "patch/objects/Clocks.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/FeedbackDelayFilters.h"
#include "patch/objects/OnePole.h"
#include "patch/objects/RandomSource.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// Phase from 0 to 1 that advances by frequency / rate per sample (the value is taken before the step).
struct Phasor
{
    double phase = 0.0;
    double frequency = 1.0;
    double invSampleRate = 1.0 / 44100.0;

    double process() noexcept
    {
        if (phase < 0.0)
            phase += 1.0;
        if (phase > 1.0)
            phase -= 1.0;
        const double out = phase;
        phase += frequency * invSampleRate;
        return out;
    }
};

class OutputBlurDiffuser : public ChildPatcher
{
public:
    static constexpr ClockId rateClockId = 1935387534;
    static constexpr int stageCount = 8;
    static constexpr int oscillatorCount = 4;

    // One allpass stage: its delay is base + sign x the oscillator's cosine (ms), or fixed (no oscillator).
    struct Stage
    {
        int number; // allpass_tilde_<number>
        double baseMs;
        int oscillator; // 0 to 3, or -1 for a fixed delay
        double sign;
        double gain;
    };
    // In member order, allpass_tilde_11 to allpass_tilde_18.
    static constexpr std::array<Stage, stageCount> stages{{{11, 5.5, 1, -1.0, 0.625},
                                                           {12, 4.5, 0, 1.0, 0.625},
                                                           {13, 4.58, -1, 0.0, 0.75},
                                                           {14, 3.76, 2, 1.0, 0.75},
                                                           {15, 5.5, 0, -1.0, 0.625},
                                                           {16, 4.5, 1, 1.0, 0.625},
                                                           {17, 3.58, -1, 0.0, 0.75},
                                                           {18, 3.76, 3, 1.0, 0.75}}};

    OutputBlurDiffuser();

    // Set-up: random sources A to D seeded from the patch's shared state, number boxes float. May allocate.
    void setupObjects() override;
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    // Takes the time, schedules the start-up bang and restarts the rate clock when it is on.
    void startUp (MillisecondTime now) override;

    // What EXT writes (EXT re-times Blur~ first): low-passes 1 and 2, then 4 and 3.
    void setLowpassFrequencies12 (double hz) noexcept { lowpassFrequency[0] = lowpassFrequency[1] = hz; }
    void setLowpassFrequencies43 (double hz) noexcept { lowpassFrequency[3] = lowpassFrequency[2] = hz; }

    // The mute switch of the parent: while not 0 the parent skips process.
    std::int64_t muted = 1;

    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v) override;
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;

    double oscillatorFrequency (int k) const noexcept
    {
        return phasors[static_cast<std::size_t> (k)].frequency;
    }

protected:
    void initializeMembers() override;
    void setupObjectsForRate() override;
    void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;
    // The oscillators' phases run on (interleaved: each waits only on its own); the all-passes and
    // low-passes stand.
    void restObjects (Index n) noexcept override
    {
        for (Index i = 0; i < n; ++i)
            for (auto& p : phasors)
                p.process();
    }
    void onClock (ClockId id, bool hasValue, ParameterValue value) override;

private:
    // Runs stage s (index into stages) over the block, its delay moved by the cosine block c.
    void runStage (int s, const double* in, const double* c, double* out, int n) noexcept;
    // The four cosine blocks for the next n samples.
    void runOscillators (int n) noexcept;
    // Number box k (rate x 10 of phasor k) takes v; the phasor's frequency becomes v / 10.
    void setRate (int k, double v) noexcept;
    void setToggle (double v);

    std::array<AllpassFilter, stageCount> allpass;
    std::array<Phasor, oscillatorCount> phasors;
    std::array<RandomSource, oscillatorCount> random; // A to D
    std::array<NumberBox, oscillatorCount> rateBoxes; // number_obj-35, -57, -67, -75
    std::array<DivideObject, oscillatorCount> divide;
    std::array<OnePole, 4> lowpass;
    std::array<double, 4> lowpassFrequency{};
    Toggle toggle;
    PeriodicClock rateClock{rateClockId, 1000.0};
    std::array<SignalBuffer, oscillatorCount> cosines;
    std::array<SignalBuffer, 4> work;
};

} // namespace RNBO
