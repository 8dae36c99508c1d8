#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ZK
{

// Lets the processor rest the patch through long silences, which hosts send to idle tracks. Once a
// second has gone by in which every input sample was exactly zero, every output sample and the sound the
// patch still carries behind its mix and bypass stayed below -140 dBFS and no change came from outside,
// a slice of exact silence may be answered with exact zeros while the patch rests (its signal work is
// skipped, its own time and everything that moves by itself goes on); the first slice holding any other
// sample runs it again, and the sound that follows comes out as if the patch had run all along.
//
// Threads: prepare on the preparing thread, the rest on the audio thread; nothing allocates.
class IdleGate
{
public:
    static constexpr float threshold = 1.0e-7f; // -140 dBFS

    // Forgets the quiet so far: a prepare starts the patch anew, and its first second always runs.
    void prepare (double sampleRate) noexcept
    {
        needed = sampleRate >= 1.0 ? static_cast<std::int64_t> (sampleRate) : 1;
        quietSamples = 0;
        restedSamples = 0;
    }

    // True when the patch has been quiet long enough that a silent slice may skip it.
    bool resting() const noexcept { return quietSamples >= needed; }

    // A slice answered with zeros while the patch rested.
    void rested (int length) noexcept { restedSamples += length; }
    std::int64_t samplesRested() const noexcept { return restedSamples; }

    // True when `count` channels hold nothing but zeros (of either sign) for `length` samples from `start`.
    static bool silent (const float* const* channels, int count, int start, int length) noexcept
    {
        return all (channels, count, start, length, [] (float v) { return v == 0.0f; });
    }

    // True when `count` channels stay below the threshold for `length` samples from `start` (NaN does not).
    static bool quiet (const float* const* channels, int count, int start, int length) noexcept
    {
        return all (channels, count, start, length, [] (float v) { return std::abs (v) < threshold; });
    }

    // After a slice the patch ran: whether its input was silent and its output quiet.
    void ran (bool silentInput, bool quietOutput, int length) noexcept
    {
        if (silentInput && quietOutput)
            quietSamples = std::min (quietSamples + length, needed);
        else
            quietSamples = 0;
    }

private:
    // No early exit: one branch-free pass that the compiler vectorises.
    template <typename Test>
    static bool all (const float* const* channels, int count, int start, int length, Test test) noexcept
    {
        bool holds = true;
        for (int ch = 0; ch < count; ++ch)
            for (int i = 0; i < length; ++i)
                holds &= test (channels[ch][start + i]);
        return holds;
    }

    std::int64_t needed = 1;
    std::int64_t quietSamples = 0;
    std::int64_t restedSamples = 0;
};

} // namespace ZK
