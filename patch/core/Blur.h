#pragma once

#include "patch/objects/FeedbackDelayFilters.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// "Blur~" of the top level: each channel of the damped input passes four allpass~ stages in series
// with fixed times and gains before it enters the reverb core. The channels never mix.
//
// Threads: as ChildPatcher. prepareLines and allocateBuffers run at initialise and may allocate.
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

    // The sixteen lines take their storage (its size does not depend on the rate). May allocate.
    void prepareLines() override
    {
        for (auto& channel : filters)
            for (auto& filter : channel)
                filter.prepare (processSpec());
    }

    const AllpassFilter& filter (int channel, int stage) const noexcept
    {
        return filters[static_cast<std::size_t> (channel)][static_cast<std::size_t> (stage)];
    }

protected:
    void setupObjectsForRate() override
    {
        for (auto& channel : filters)
            for (auto& filter : channel)
                filter.prepare (processSpec());
    }

    // The stages of a channel run in series per sample: the same result as stage by stage per block.
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (Index i = 0; i < n; ++i)
        {
            std::array<double, 2> y{in[0][i], in[1][i]};
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t s = 0; s < stagesPerChannel; ++s)
                    y[c] = filters[c][s].process (y[c], stages[c][s].delayMs, stages[c][s].gain);
            out[0][i] = y[0];
            out[1][i] = y[1];
        }
    }

private:
    std::array<std::array<AllpassFilter, stagesPerChannel>, 2> filters;
};

} // namespace RNBO
