#include "patch/core/ReverbCore.h"

#include "patch/objects/SignalOps.h"

#include <algorithm>
#include <tuple>

namespace RNBO
{

namespace
{
// Work buffers of one block. The diffusion, cross-feed and recirculating results fill 0 to 23, the
// pass-through copies 24 to 31 (which then take the sums); the comb inputs reuse 0 to 13.
enum Work : std::size_t
{
    d3 = 0,  // diffusionNetL outputs, 4
    xs = 4,  // p_obj-287 outputs, 3
    d4 = 7,  // diffusionNetR outputs, 4
    ys = 11, // p_obj-288 outputs, 3
    x2 = 14,
    rs = 15, // recirculatingNetR outputs, 4
    x1 = 19,
    ls = 20, // recirculatingNetL outputs, 4
    ps = 24, // p_obj-290 outputs, then the sums S1 to S8
    cs = 0   // comb inputs C1 to C14
};

// The longest delay a read of the core takes per unit of size and per unit of the comb delay factor, which
// bound how fast their followers may move (see DelayTimeFollower): a comb's delay is its factor x size x
// comb delay factor, the recirculating tap pair's the layout's time x size. Size reaches at most 1.6 (the
// Size parameter's range, 0.06 to 1.6) and the comb delay factor at most 1 (Style's ranges end at 100 %).
constexpr double largestSize = 1.6, largestCombDelayFactor = 1.0;
constexpr double longestCombMs = std::max (*std::max_element (combBankL.factors.begin(), combBankL.factors.end()),
                                           *std::max_element (combBankR.factors.begin(), combBankR.factors.end()));
constexpr double longestMsPerSize = std::max ({longestCombMs * largestCombDelayFactor, recirculatingLayoutL.modulatedMs,
                                               recirculatingLayoutR.modulatedMs});
constexpr double longestMsPerCombDelayFactor = longestCombMs * largestSize;
} // namespace

ReverbCore::ReverbCore (const char* name) : ChildPatcher (name, {4, 6, outCount})
{
    children.checkComplete();
}

void ReverbCore::initialize()
{
    ChildPatcher::initialize();
    recirculatingNetL.clear();
    recirculatingNetR.clear();
    diffusionNetL.clear();
    diffusionNetR.clear();
    networksPrepared = false;
    for (ChildPatcher* child : children)
    {
        child->link (getEngine(), this, this);
        child->setParameterOffset (0);
        child->initialize();
    }
}

void ReverbCore::setupObjects()
{
    recirculatingNetL.setup();
    recirculatingNetR.setup();
    diffusionNetL.setup();
    diffusionNetR.setup();
}

void ReverbCore::prepareToProcess (SampleRate rate, Index newMaxBlock, bool force)
{
    if (newMaxBlock > maxBlockSize() || !workBuffersExist)
    {
        for (auto& buffer : workBuffers)
            buffer.resize (newMaxBlock);
        for (auto& buffer : followed)
            buffer.resize (newMaxBlock);
        workBuffersExist = true;
    }
    const bool changed = !(rate == sampleRate()) || newMaxBlock != maxBlockSize() || force;
    ChildPatcher::prepareToProcess (rate, newMaxBlock, force);
    // The networks' lines are cleared on the first prepare after initialising and whenever rate or block
    // size changed or the caller forced it; otherwise the tail carries on.
    if (changed || !networksPrepared)
    {
        diffusionNetL.prepareLines();
        diffusionNetR.prepareLines();
        recirculatingNetR.prepareLines();
        recirculatingNetL.prepareLines();
        sizeFollower.prepare (rate, longestMsPerSize);
        combFollower.prepare (rate, longestMsPerCombDelayFactor);
        heard = false;
        networksPrepared = true;
    }
    for (ChildPatcher* child : children)
        child->prepareToProcess (rate, newMaxBlock, changed);
}

void ReverbCore::perform (const SampleValue* const* in, SampleValue* const* out, Index count) noexcept
{
    const int n = static_cast<int> (count);
    const double rate = sampleRate();
    const double *inL1 = in[BlurLeft], *inR1 = in[BlurRight], *inL2 = in[DampLeft], *inR2 = in[DampRight];
    // The delay reads take size and the comb factor through their followers (see DelayTimeFollower).
    heard = heard || anySound (in, Size, n); // the room pairs, the inputs before Size
    const double* size = sizeFollower.follow (in[Size], followed[0].data(), n, heard);
    const double* combCtl = combFollower.follow (in[CombDelayFactor], followed[1].data(), n, heard);
    // A line takes a small move for a jump only while the followers that set its delay are engaged (see
    // DelayLine::takeSmallJumps): the combs follow both, the networks size alone.
    const bool sizeEngaged = sizeFollower.isEngaged(), bothEngaged = sizeEngaged && combFollower.isEngaged();
    diffusionNetL.takeSmallJumps (sizeEngaged);
    diffusionNetR.takeSmallJumps (sizeEngaged);
    recirculatingNetR.takeSmallJumps (sizeEngaged);
    recirculatingNetL.takeSmallJumps (sizeEngaged);
    combL.takeSmallJumps (bothEngaged);
    combR.takeSmallJumps (bothEngaged);
    const double *decay = in[Decay], *cutoff = in[DampingCutoff], *depth = in[ModulationDepth],
                 *level = in[SizeLimit];

    const auto diffusionL = run<4> (d3), diffusionR = run<4> (d4);
    const auto crossL = run<3> (xs), crossR = run<3> (ys);
    const auto recirculatingL = run<4> (ls), recirculatingR = run<4> (rs);
    double* const feedL = work (x1);
    double* const feedR = work (x2);

    diffusionNetL.process ({inL2, size, cutoff, depth, level}, diffusionL.data(), n, rate);
    crossFeedL.process (asInputs (diffusionL).data(), 4, crossL.data(), 3, count);
    diffusionNetR.process ({inR2, size, cutoff, depth, level}, diffusionR.data(), n, rate);
    crossFeedR.process (asInputs (diffusionR).data(), 4, crossR.data(), 3, count);

    addSignals3 (inR1, crossL[2], crossR[0], feedR, n);
    recirculatingNetR.process ({feedR, crossR[1], size, decay, cutoff, depth}, recirculatingR.data(), n, rate);
    addSignals3 (inL1, crossL[0], crossR[2], feedL, n);
    recirculatingNetL.process ({feedL, crossL[1], size, decay, cutoff, depth}, recirculatingL.data(), n, rate);

    // The pass-through copies of the diffusion outputs, then the recirculating outputs added in place.
    const auto sums = run<8> (ps);
    const std::array<const double*, 8> diffusion{diffusionL[0], diffusionL[1], diffusionL[2], diffusionL[3],
                                                 diffusionR[0], diffusionR[1], diffusionR[2], diffusionR[3]};
    passThrough.process (diffusion.data(), 8, sums.data(), 8, count);
    for (std::size_t k = 0; k < 4; ++k)
    {
        addSignals (sums[k], recirculatingL[k], sums[k], n);
        addSignals (sums[4 + k], recirculatingR[k], sums[4 + k], n);
    }

    // The diffusion and cross-feed buffers are free again: they take the fourteen comb inputs.
    const auto combInputs = run<14> (cs);
    shuffle.process (asInputs (sums).data(), 8, combInputs.data(), 14, count);
    std::array<const double*, 9> bankInputs{};
    bankInputs[7] = size;
    bankInputs[8] = combCtl;
    for (std::size_t bank = 0; bank < 2; ++bank)
    {
        for (std::size_t k = 0; k < 7; ++k)
            bankInputs[k] = combInputs[7 * bank + k];
        ChildPatcher& combs = bank == 0 ? static_cast<ChildPatcher&> (combL) : combR;
        combs.process (bankInputs.data(), 9, out + 4 * bank, 4, count);
    }

    // Every audio input reaches some output in the same sample: a NaN or an infinity that came in shows here.
    if (!allFinite (out, outCount, n))
    {
        writeSilence (out, outCount, count);
        silence();
    }
}

void ReverbCore::restObjects (Index count) noexcept
{
    // All six sources in one pass: each waits only on its own last value.
    std::apply ([n = static_cast<int> (count)] (auto&... noise) { SmoothedNoise::advance (n, noise...); },
                std::tuple_cat (diffusionNetL.noiseSources(), diffusionNetR.noiseSources(),
                                recirculatingNetR.noiseSources(), recirculatingNetL.noiseSources()));
    diffusionNetL.readsSkipped();
    diffusionNetR.readsSkipped();
    recirculatingNetR.readsSkipped();
    recirculatingNetL.readsSkipped();
    for (ChildPatcher* child : children)
        child->rest (count);
}

void ReverbCore::silence() noexcept
{
    recirculatingNetL.silence();
    recirculatingNetR.silence();
    diffusionNetL.silence();
    diffusionNetR.silence();
    combL.clearLines();
    combR.clearLines();
}

} // namespace RNBO
