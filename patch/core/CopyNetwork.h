#pragma once

#include "patch/ChildPatcher.h"

#include <array>
#include <cstddef>

namespace RNBO
{

// Which input (0-based) each output of a copying network takes.
template <std::size_t Inputs, std::size_t Outputs> struct CopyLayout
{
    const char* name;
    std::array<std::size_t, Outputs> sources;
};

// "Shuffle~": spreads the core's eight sums over the fourteen comb inputs (outputs 1 to 7 feed "CombL~",
// 8 to 14 "CombR~").
inline constexpr CopyLayout<8, 14> shuffleLayout{"Shuffle~", {0, 0, 2, 3, 5, 6, 7, 4, 4, 6, 7, 1, 2, 3}};
// "p_obj-290": passes the eight diffusion outputs on unchanged.
inline constexpr CopyLayout<8, 8> passThroughLayout{"p_obj-290", {0, 1, 2, 3, 4, 5, 6, 7}};

// A side network of the reverb core that only copies blocks: output k is input sources[k].
//
// Threads: as ChildPatcher.
template <std::size_t Inputs, std::size_t Outputs, const CopyLayout<Inputs, Outputs>& Layout>
class CopyNetwork : public ChildPatcher
{
public:
    CopyNetwork() noexcept : ChildPatcher (Layout.name, {Inputs, 0, Outputs}) {}

protected:
    // Signal work alone: a rest leaves it as it stands.
    void restObjects (Index) noexcept override {}
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (std::size_t k = 0; k < Outputs; ++k)
            copySignal (in[Layout.sources[k]], out[k], n);
    }
};

using ShuffleNetwork = CopyNetwork<8, 14, shuffleLayout>;
using PassThroughNetwork = CopyNetwork<8, 8, passThroughLayout>;

} // namespace RNBO
