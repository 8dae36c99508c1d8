#pragma once

#include "patch/ChildList.h"
#include "patch/ChildPatcher.h"
#include "patch/SignalBuffer.h"
#include "patch/core/CombBank.h"
#include "patch/core/CopyNetwork.h"
#include "patch/core/DiffusionNetwork.h"
#include "patch/core/RecirculatingNetwork.h"
#include "patch/core/ScaledSumNetwork.h"
#include "patch/objects/DelayTimeFollower.h"

#include <array>

namespace RNBO
{

// "p_obj-293", the reverb core: the tail generator between the input diffusers and the gain matrices.
// Two diffusion networks take the room-2 pair, two recirculating networks the room-1 pair plus the
// diffusion cross-feed; their sums pass through two comb banks into eight outputs.
// Inputs in the order of In: the gated room-1 pair (blur), the scaled room-2 pair (damped), then the
// signals size, comb delay factor, decay, cut-off (Hz), modulation depth (ms) and input level. Size and the
// comb delay factor reach the delay reads through a DelayTimeFollower: a slow move bends the pitch of what
// the lines hold a little instead of clicking, a fast one goes in steps the lines cross-fade; held, they are
// taken as they come.
// A block whose output holds a NaN or an infinity comes out silent and leaves the core silent, as if just
// prepared: such a value would otherwise circulate in the loops for good.
//
// Threads: initialize, setupObjects and prepareToProcess on the preparing thread (setupObjects draws from
// the shared random state, prepare allocates); process, the
// message and preset operations on the audio thread, allocation-free.
class ReverbCore : public ChildPatcher
{
public:
    enum In : Index
    {
        BlurLeft,
        BlurRight,
        DampLeft,
        DampRight,
        Size,
        CombDelayFactor,
        Decay,
        DampingCutoff,
        ModulationDepth,
        SizeLimit,
        inCount
    };
    static constexpr Index outCount = 8;

    explicit ReverbCore (const char* name);

    void initialize() override;
    // Line storage requests and noise seeds of the four delay networks. Draws from the shared random state.
    void setupObjects() override;
    // Sizes the work buffers, clears the lines on a new rate or block size (or when forced), then
    // prepares the children. The noise sources and damping states carry on.
    void prepareToProcess (SampleRate rate, Index newMaxBlock, bool force) override;

    // Children in member order; messages, names and presets reach them through the base.
    ChildList<ChildPatcher, 6> children{*this};
    Listed<ShuffleNetwork> shuffle{children};
    Listed<CombBankL> combL{children};
    Listed<CombBankR> combR{children};
    Listed<PassThroughNetwork> passThrough{children};
    Listed<ScaledSumNetwork> crossFeedL{children, "p_obj-287"};
    Listed<ScaledSumNetwork> crossFeedR{children, "p_obj-288"};

    RecirculatingNetworkL recirculatingNetL;
    RecirculatingNetworkR recirculatingNetR;
    DiffusionNetworkL diffusionNetL;
    DiffusionNetworkR diffusionNetR;

protected:
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override;
    // The networks' noise runs on; the lines, loop filters and combs stand.
    void restObjects (Index n) noexcept override;

private:
    static constexpr std::size_t workBufferCount = 32;
    double* work (std::size_t k) noexcept { return workBuffers[k].data(); }
    // Zeros in every line, loop filter and comb; the noise sources run on. Never allocates.
    void silence() noexcept;
    // N consecutive work buffers from the first.
    template <std::size_t N> std::array<double*, N> run (std::size_t first) noexcept
    {
        std::array<double*, N> buffers{};
        for (std::size_t k = 0; k < N; ++k)
            buffers[k] = work (first + k);
        return buffers;
    }
    template <std::size_t N>
    static std::array<const double*, N> asInputs (const std::array<double*, N>& b) noexcept
    {
        std::array<const double*, N> inputs{};
        for (std::size_t k = 0; k < N; ++k)
            inputs[k] = b[k];
        return inputs;
    }

    std::array<SignalBuffer, workBufferCount> workBuffers;
    // Size and the comb delay factor as the delay reads take them: lagged while they move.
    DelayTimeFollower sizeFollower, combFollower;
    bool heard = false; // sound has come in since the lines were last cleared
    std::array<SignalBuffer, 2> followed;
    bool workBuffersExist = false;
    bool networksPrepared = false; // the networks' lines were cleared since initialising
};

} // namespace RNBO
