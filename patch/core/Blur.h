#pragma once

#include "patch/objects/FeedbackDelayFilters.h"
#include "patch/ChildPatcher.h"
#include "patch/SignalBuffer.h"

#include <algorithm>
#include <array>

namespace RNBO
{

// "Blur~" of the top level: each channel of the damped input passes four allpass~ stages in series
// with fixed times and gains before it enters the reverb core. The channels never mix.
//
// Threads: as ChildPatcher; prepareToProcess takes the lines' storage (allocates).
class Blur : public ChildPatcher
{
public:
    struct Stage
    {
        const char* object;
        double delayMs;
        double gain;
    };
    static constexpr int stagesPerChannel = 4;
    // Channel 1 then channel 2, each in signal order.
    static constexpr std::array<std::array<Stage, stagesPerChannel>, 2> stages{{
        {{{"allpass_tilde_06", 4.76, 0.75},
          {"allpass_tilde_05", 3.58, 0.75},
          {"allpass_tilde_04", 12.73, 0.625},
          {"allpass_tilde_03", 9.3, 0.625}}},
        {{{"allpass_tilde_10", 4.76, 0.75},
          {"allpass_tilde_09", 3.58, 0.75},
          {"allpass_tilde_08", 12.73, 0.625},
          {"allpass_tilde_07", 9.3, 0.625}}},
    }};

    explicit Blur (const char* name) : ChildPatcher (name, {2, 0, 2})
    {
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t s = 0; s < stagesPerChannel; ++s)
                filters[c][s] = AllpassFilter (stages[c][s].object);
    }

    // Sizes the channels' block buffers. May allocate.
    void prepareToProcess (SampleRate rate, Index maxBlockSize, bool force) override
    {
        for (auto& buffer : scratch)
            buffer.grow (maxBlockSize);
        ChildPatcher::prepareToProcess (rate, maxBlockSize, force);
    }

    const AllpassFilter& filter (int channel, int stage) const noexcept
    {
        return filters[static_cast<std::size_t> (channel)][static_cast<std::size_t> (stage)];
    }

protected:
    // The one place the eight stages take their lines' storage for their fixed delays: every prepare that
    // changed the rate or block size, or was forced. The lines are cleared.
    void setupObjectsForRate() override { prepareFilters(); }

    // Signal work alone: a rest leaves it as it stands.
    void restObjects (Index) noexcept override {}
    // Each stage runs over the whole block before the next one (its lines stay in the cache): every sample
    // passes the same stages in the same order as stage by stage per sample. Both inputs are read before
    // an output is written, so outputs may share memory with inputs. n is at most the prepared maximum
    // block size (the plug-in slices longer host blocks before the patch); a longer one, or one before
    // any prepare, comes out silent rather than overrun the block buffers.
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        if (n > scratch[0].size())
            return writeSilence (out, 2, n);
        for (std::size_t c = 0; c < 2; ++c)
        {
            double* const y = scratch[c].data();
            copySignal (in[c], y, n);
            for (std::size_t s = 0; s < stagesPerChannel; ++s)
            {
                const Stage& stage = stages[c][s];
                filters[c][s].process (y, y, static_cast<int> (n), stage.delayMs, stage.gain);
            }
        }
        copySignal (scratch[0].data(), out[0], n);
        copySignal (scratch[1].data(), out[1], n);
    }

private:
    void prepareFilters()
    {
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t s = 0; s < stagesPerChannel; ++s)
                filters[c][s].prepare (processSpec(), stages[c][s].delayMs);
    }

    std::array<std::array<AllpassFilter, stagesPerChannel>, 2> filters;
    std::array<SignalBuffer, 2> scratch; // each channel's samples between stages
};

} // namespace RNBO
