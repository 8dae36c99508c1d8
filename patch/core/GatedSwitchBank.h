#pragma once

#include "patch/objects/GatedSwitch.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// A bank of gated switches around the binaural child, all set to one choice: switch k reads input k
// and writes outputs k * Outlets + 1 to (k + 1) * Outlets. With one outlet it is a fade switch that
// passes (choice 1) or silences its source; with two it is the bypass router (choice 1 into the
// binaural child, 2 around it). Until a choice arrives every outlet is silent.
//
// Threads: as ChildPatcher; setChoice on the audio thread between blocks.
template <int Switches, int Outlets> class GatedSwitchBank : public ChildPatcher
{
public:
    explicit GatedSwitchBank (const char* name) noexcept
        : ChildPatcher (name, {Switches, 0, Switches * Outlets})
    {
    }

    void setChoice (double choice) noexcept
    {
        for (auto& s : switches)
            s.setChoice (choice);
    }
    double choice (int k = 0) const noexcept { return switches[static_cast<std::size_t> (k)].getChoice(); }

protected:
    void initializeMembers() override
    {
        for (auto& s : switches)
            s.reset();
    }

    void setupObjectsForRate() override
    {
        for (auto& s : switches)
            s.prepare (processSpec());
    }

    // Gains on their way move on through silence; held, nothing moves.
    void restObjects (Index n) noexcept override
    {
        for (const auto& s : switches)
            if (!s.settled())
                return ChildPatcher::restObjects (n);
    }

    // One switch after the other, each over the whole block.
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (std::size_t k = 0; k < Switches; ++k)
        {
            std::array<double*, Outlets> outlets{};
            for (std::size_t j = 0; j < Outlets; ++j)
                outlets[j] = out[k * Outlets + j];
            switches[k].process (in[k], outlets, static_cast<int> (n));
        }
    }

private:
    std::array<GatedSwitch<Outlets>, Switches> switches;
};

using FadeSwitch = GatedSwitchBank<1, 1>;
using BypassRouter = GatedSwitchBank<6, 2>;

} // namespace RNBO
