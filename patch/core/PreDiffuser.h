#pragma once

#include "patch/objects/FeedbackDelayFilters.h"
#include "patch/top/ChildPatcher.h"

#include <array>
#include <string>

namespace RNBO
{

// Allpass pre-diffuser on one gain matrix's pair ("pre-A", "pre-B", "pre-C"): one allpass~ per channel
// whose delay and gain follow the size signal (third input), scaled by settings from the list stores.
// With scales 0 (or a selector other than 1) each channel is a one-sample delay times its output gain.
//
// Threads: as ChildPatcher. The setters are plain writes on the audio thread, read once per block.
class PreDiffuser : public ChildPatcher
{
public:
    // The two allpass~ objects by name, e.g. {"allpass_tilde_01", "allpass_tilde_02"}.
    PreDiffuser (const char* name, const char* firstAllpass, const char* secondAllpass)
        : ChildPatcher (name, 2, 1, 2), allpasses{AllpassFilter (firstAllpass), AllpassFilter (secondAllpass)}
    {
    }

    // 1 <= v < 2 takes the size signal, anything else gives 0 as control.
    void setSelector (double v) noexcept { selector = v; }
    // Element 0, 1, 2 of a settings list: delay scale (ms per unit), gain scale (per unit of
    // control / 1.6), output gain; each written to both channels.
    void setDelayScale (double v) noexcept { delayScale = {v, v}; }
    void setGainScale (double v) noexcept { gainScale = {v, v}; }
    void setOutputGain (double v) noexcept { outputGain = {v, v}; }

    void prepareLines()
    {
        for (auto& allpass : allpasses)
            allpass.requestLines();
    }
    // May allocate; runs at initialise.
    void allocateBuffers()
    {
        for (auto& allpass : allpasses)
            allpass.allocateLines();
    }

    double selectorValue() const noexcept { return selector; }
    // Delay scale, gain scale and output gain of the first channel (the stores write both alike).
    std::array<double, 3> settings() const noexcept { return {delayScale[0], gainScale[0], outputGain[0]}; }
    const AllpassFilter& allpass (int k) const noexcept { return allpasses[static_cast<std::size_t> (k)]; }

protected:
    void initializeMembers() override
    {
        selector = 1.0;
        delayScale = {};
        gainScale = {};
        outputGain = {1.0, 1.0};
    }

    void setupObjectsForRate() override
    {
        for (auto& allpass : allpasses)
            allpass.prepare (sampleRate(), true);
    }

    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        const bool useControl = selector >= 1.0 && selector < 2.0;
        const auto delays = delayScale;
        const auto gains = gainScale;
        const auto levels = outputGain;
        for (Index i = 0; i < n; ++i)
        {
            const double c = useControl ? in[2][i] : 0.0;
            const double a = allpasses[0].process (in[0][i], c * delays[0], (c / 1.6) * gains[0]);
            const double b = allpasses[1].process (in[1][i], c * delays[1], (c / 1.6) * gains[1]);
            out[0][i] = a * levels[0];
            out[1][i] = b * levels[1];
        }
    }

private:
    std::array<AllpassFilter, 2> allpasses;
    double selector = 1.0;
    std::array<double, 2> delayScale{};
    std::array<double, 2> gainScale{};
    std::array<double, 2> outputGain{1.0, 1.0};
};

} // namespace RNBO
