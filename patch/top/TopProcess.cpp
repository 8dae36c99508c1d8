// The top patcher's per-block signal path.

#include "patch/top/rnbomatic.h"

#include "patch/objects/SignalOps.h"

#include <algorithm>
#include <utility>

namespace RNBO
{

namespace
{
// The slot plan: every signal the stages hand on, by name, and the scratch slot (of signalCount) it lives
// in. A slot is reused once the last reader of its signal has run, so one slot carries several signals
// in turn; names with the same number never live at the same time. Grouped by the stage that writes them.
namespace slot
{
enum : int
{
    // inputAndPredelay
    halfL = 0,
    halfR = 1,
    bypass = 2, // read by the last stage
    predelay = 3,
    predelayedL = 5,
    predelayedR = 4,

    // storeAndDamping: STORE's three control signals, the room pairs, the ramps and smoothers
    dampCutoff = 0,
    combFactor = 1,
    modDepth = 3,
    damped1L = 6,
    damped1R = 7,
    blurL = 8,
    blurR = 9,
    gatedBlurL = 7,
    gatedBlurR = 8,
    dampedL = 9,
    dampedR = 6,
    mixAmount = 4, // read by the last stage
    decay = 10,
    size = 11,
    sizeLimit = 12,
    smoothing = 5, // the smoothers' in-place work, copied out to size and sizeLimit

    // coreMatricesAndDiffusers: the core's eight outputs, the matrix pairs (kept to the last stage: the
    // early outputs) and the diffused pairs
    core1 = 5,
    core2 = 13,
    core3 = 14,
    core4 = 15,
    core5 = 16,
    core6 = 17,
    core7 = 18,
    core8 = 19,
    matrixAL = 6,
    matrixAR = 9,
    matrixBL = 12,
    matrixBR = 3,
    matrixCL = 1,
    matrixCR = 20,
    diffusedAL = 8,
    diffusedAR = 7,
    diffusedBL = 0,
    diffusedBR = 10,
    diffusedCL = 19,
    diffusedCR = 18,

    // binauralFadesAndDelays: each diffused signal into the binaural child or around it, the binaural
    // outputs, each joined with its route around (in that route's slot), faded, and the delay units' pairs
    intoAL = 11,
    aroundAL = 17,
    intoAR = 16,
    aroundAR = 15,
    intoBL = 14,
    aroundBL = 13,
    intoBR = 5,
    aroundBR = 21,
    intoCL = 22,
    aroundCL = 23,
    intoCR = 24,
    aroundCR = 25,
    binauralAL = 18,
    binauralAR = 19,
    binauralBL = 10,
    binauralBR = 0,
    binauralCL = 7,
    binauralCR = 8,
    joinedAL = aroundAL,
    joinedAR = aroundAR,
    joinedBL = aroundBL,
    joinedBR = aroundBR,
    joinedCL = aroundCL,
    joinedCR = aroundCR,
    fadedAL = 24,
    fadedAR = 18,
    delayedAL = 19,
    delayedAR = 22,
    fadedBL = 18,
    fadedBR = 10,
    delayedBL = 0,
    delayedBR = 24,
    fadedCL = 10,
    fadedCR = 7,
    delayedCL = 8,
    delayedCR = 18,
    wetL = delayedAL, // the three delay units' pairs summed
    wetR = delayedAR,

    // outputMixAndBypass
    sectionL = 7,
    sectionR = 10,
    mixedL = 24,
    mixedR = 18,
    resultL = 4, // after the mix has read mixAmount
};
} // namespace slot
} // namespace

void rnbomatic<EXTERNALENGINE>::process (ConstSignalArray inputs, Index numInputs, SignalArray outputs,
                                         Index numOutputs, Index n)
{
    // Blocks are at most the prepared size: the plug-in slices longer host blocks before the patch. A
    // longer one, or one before any prepare, comes out silent rather than overrun the signals.
    if (!signalsAllocated || maxBlock == 0 || n > maxBlock)
    {
        for (Index c = 0; outputs != nullptr && c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                zeroSignal (outputs[c], n);
        return;
    }
    processBlock (inputs, numInputs, outputs, numOutputs, n);
}

bool rnbomatic<EXTERNALENGINE>::rest (Index count)
{
    if (!signalsAllocated || maxBlock == 0 || count > maxBlock)
        return false;
    const int n = static_cast<int> (count);
    clock.blockSize = n;
    syncTime (getEngine() != nullptr ? getEngine()->getCurrentTime() : 0.0);

    for (auto [ramp, k] : {std::pair{&bypassRamp, slot::bypass}, {&predelayRamp, slot::predelay},
                           {&mixRamp, slot::mixAmount}, {&decayRamp, slot::decay}})
        if (ramp->moving())
            ramp->process (sig (k), n, clock);
    for (auto [smoother, k] : {std::pair{&sizeSmoother, slot::size}, {&sizeLimitSmoother, slot::sizeLimit}})
        if (smoother->moving())
            smoother->process (sig (k), n);
    styleGainGlide.advance (n);
    styleGainGlide.start();
    for (ChildPatcher* child : children)
        child->rest (count);

    transportModel.advance (count);
    clock.sampleCounter += static_cast<double> (count);
    return true;
}

void rnbomatic<EXTERNALENGINE>::runChild (ChildPatcher& child, std::initializer_list<const double*> in,
                                          std::initializer_list<double*> outs, Index n) noexcept
{
    child.process (in.size() > 0 ? in.begin() : nullptr, in.size(), outs.size() > 0 ? outs.begin() : nullptr,
                   outs.size(), n);
}

void rnbomatic<EXTERNALENGINE>::processBlock (ConstSignalArray inputs, Index numInputs, SignalArray outputs,
                                              Index numOutputs, Index count) noexcept
{
    const int n = static_cast<int> (count);
    clock.blockSize = n;
    syncTime (getEngine() != nullptr ? getEngine()->getCurrentTime() : 0.0);

    auto input = [&] (Index k) -> const double* {
        return inputs != nullptr && k < numInputs && inputs[k] != nullptr ? inputs[k] : zeroBuffer.data();
    };
    auto output = [&] (Index k) -> double*
    {
        return outputs != nullptr && k < numOutputs && outputs[k] != nullptr ? outputs[k] : dummyBuffer.data();
    };
    const double* in0 = input (0);
    const double* in1 = input (1);
    double* out0 = output (0);
    double* out1 = output (1);
    double* out2 = output (2);
    double* out3 = output (3);

    inputAndPredelay (in0, in1, n);
    storeAndDamping (count);
    coreMatricesAndDiffusers (count);
    binauralFadesAndDelays (count);
    outputMixAndBypass (in0, in1, out0, out1, out2, out3, count);

    runChild (c, {}, {}, count);
    transportModel.advance (count);
    clock.sampleCounter += static_cast<double> (count);
}

// The input halved, the bypass and pre-delay ramps, the pre-delayed pair.
void rnbomatic<EXTERNALENGINE>::inputAndPredelay (const double* in0, const double* in1, int n) noexcept
{
    double* halfL = sig (slot::halfL);
    double* halfR = sig (slot::halfR);
    double* bypass = sig (slot::bypass);
    double* predelay = sig (slot::predelay);
    double* delayedL = sig (slot::predelayedL);
    double* delayedR = sig (slot::predelayedR);

    for (int i = 0; i < n; ++i)
    {
        halfL[i] = 0.5 * in0[i];
        halfR[i] = 0.5 * in1[i];
    }
    bypassRamp.process (bypass, n, clock);
    predelayRamp.process (predelay, n, clock);
    predelayLineL.process (halfL, predelay, delayedL, n);
    predelayLineR.process (halfR, predelay, delayedR, n);
}

// STORE's control signals, the damped and blurred pairs with their gates, the control children, the mix,
// decay and size signals.
void rnbomatic<EXTERNALENGINE>::storeAndDamping (Index count) noexcept
{
    const int n = static_cast<int> (count);
    double* delayedL = sig (slot::predelayedL);
    double* delayedR = sig (slot::predelayedR);
    double* modDepth = sig (slot::modDepth);
    double* combFactor = sig (slot::combFactor);
    double* dampCutoff = sig (slot::dampCutoff);
    double* damped1L = sig (slot::damped1L);
    double* damped1R = sig (slot::damped1R);
    double* blurL = sig (slot::blurL);
    double* blurR = sig (slot::blurR);
    double* gatedBlurL = sig (slot::gatedBlurL);
    double* gatedBlurR = sig (slot::gatedBlurR);
    double* dampedL = sig (slot::dampedL);
    double* dampedR = sig (slot::dampedR);
    double* mixAmount = sig (slot::mixAmount);
    double* decay = sig (slot::decay);
    double* size = sig (slot::size);
    double* sizeLimit = sig (slot::sizeLimit);

    runChild (store, {}, {modDepth, combFactor, dampCutoff}, count);
    runChild (damp1, {delayedL, delayedR, dampCutoff}, {damped1L, damped1R}, count);
    runChild (blur, {damped1L, damped1R}, {blurL, blurR}, count);
    for (int i = 0; i < n; ++i)
    {
        gatedBlurL[i] = room1Gate * blurL[i];
        gatedBlurR[i] = room1Gate * blurR[i];
    }
    runChild (damp, {delayedL, delayedR, dampCutoff}, {dampedL, dampedR}, count);
    if (styleGainGlide.moving())
        for (int i = 0; i < n; ++i)
        {
            const double g = styleGainGlide.next();
            dampedL[i] = g * (room2Gate * dampedL[i]);
            dampedR[i] = g * (room2Gate * dampedR[i]);
        }
    else
    {
        const double g = styleGainGlide.value();
        for (int i = 0; i < n; ++i)
        {
            dampedL[i] = g * (room2Gate * dampedL[i]);
            dampedR[i] = g * (room2Gate * dampedR[i]);
        }
    }
    styleGainGlide.start();
    positions.process (count);
    mixRamp.process (mixAmount, n, clock);
    decayRamp.process (decay, n, clock);
    runChild (versionReceiver, {}, {}, count);
    // The smoothers work in place on one scratch signal; each result is copied out.
    double* scratch = sig (slot::smoothing);
    sizeSmoother.process (scratch, n);
    copySignal (scratch, size, count);
    sizeLimitSmoother.process (scratch, n);
    copySignal (scratch, sizeLimit, count);
}

// The reverb core, its three gain matrices and the pre-diffuser after each.
void rnbomatic<EXTERNALENGINE>::coreMatricesAndDiffusers (Index count) noexcept
{
    const double* gatedBlurL = sig (slot::gatedBlurL);
    const double* gatedBlurR = sig (slot::gatedBlurR);
    const double* dampedL = sig (slot::dampedL);
    const double* dampedR = sig (slot::dampedR);
    const double* size = sig (slot::size);
    const double* combFactor = sig (slot::combFactor);
    const double* decay = sig (slot::decay);
    const double* dampCutoff = sig (slot::dampCutoff);
    const double* modDepth = sig (slot::modDepth);
    const double* sizeLimit = sig (slot::sizeLimit);
    const std::array<double*, 8> coreOut{sig (slot::core1), sig (slot::core2), sig (slot::core3),
                                         sig (slot::core4), sig (slot::core5), sig (slot::core6),
                                         sig (slot::core7), sig (slot::core8)};

    runChild (
        reverbCore,
        {gatedBlurL, gatedBlurR, dampedL, dampedR, size, combFactor, decay, dampCutoff, modDepth, sizeLimit},
        {coreOut[0], coreOut[1], coreOut[2], coreOut[3], coreOut[4], coreOut[5], coreOut[6], coreOut[7]},
        count);
    auto matrix = [&] (ChildPatcher& m, double* a, double* b)
    {
        const double* ins[GainMatrix::inCount];
        std::copy (coreOut.begin(), coreOut.end(), ins);
        double* outs[2] = {a, b};
        m.process (ins, GainMatrix::inCount, outs, 2, count);
    };
    matrix (mtrxA, sig (slot::matrixAL), sig (slot::matrixAR));
    runChild (preA, {sig (slot::matrixAL), sig (slot::matrixAR), size},
              {sig (slot::diffusedAL), sig (slot::diffusedAR)}, count);
    matrix (mtrxB, sig (slot::matrixBL), sig (slot::matrixBR));
    runChild (preB, {sig (slot::matrixBL), sig (slot::matrixBR), size},
              {sig (slot::diffusedBL), sig (slot::diffusedBR)}, count);
    matrix (mtrxC, sig (slot::matrixCL), sig (slot::matrixCR));
    runChild (preC, {sig (slot::matrixCL), sig (slot::matrixCR), size},
              {sig (slot::diffusedCL), sig (slot::diffusedCR)}, count);
}

// The bypass router, the binaural child, the six fade switches and the three delay units; the wet pair
// summed at the end.
void rnbomatic<EXTERNALENGINE>::binauralFadesAndDelays (Index count) noexcept
{
    const int n = static_cast<int> (count);
    using namespace slot;
    runChild (zubBypass,
              {sig (diffusedAL), sig (diffusedAR), sig (diffusedBL), sig (diffusedBR), sig (diffusedCL),
               sig (diffusedCR)},
              {sig (intoAL), sig (aroundAL), sig (intoAR), sig (aroundAR), sig (intoBL), sig (aroundBL),
               sig (intoBR), sig (aroundBR), sig (intoCL), sig (aroundCL), sig (intoCR), sig (aroundCR)},
              count);
    runChild (zub, {sig (intoAL), sig (intoAR), sig (intoBL), sig (intoBR), sig (intoCL), sig (intoCR)},
              {sig (binauralAL), sig (binauralAR), sig (binauralBL), sig (binauralBR), sig (binauralCL),
               sig (binauralCR)},
              count);

    // Each fade switch takes a binaural output joined with its route around the child; each delay unit
    // takes a faded pair.
    addSignals (sig (binauralAL), sig (aroundAL), sig (joinedAL), n);
    runChild (fadeAL, {sig (joinedAL)}, {sig (fadedAL)}, count);
    addSignals (sig (binauralAR), sig (aroundAR), sig (joinedAR), n);
    runChild (fadeAR, {sig (joinedAR)}, {sig (fadedAR)}, count);
    runChild (delayUnitA, {sig (fadedAL), sig (fadedAR)}, {sig (delayedAL), sig (delayedAR)}, count);

    addSignals (sig (binauralBL), sig (aroundBL), sig (joinedBL), n);
    runChild (fadeBL, {sig (joinedBL)}, {sig (fadedBL)}, count);
    addSignals (sig (binauralBR), sig (aroundBR), sig (joinedBR), n);
    runChild (fadeBR, {sig (joinedBR)}, {sig (fadedBR)}, count);
    runChild (delayUnitB, {sig (fadedBL), sig (fadedBR)}, {sig (delayedBL), sig (delayedBR)}, count);

    addSignals (sig (binauralCL), sig (aroundCL), sig (joinedCL), n);
    runChild (fadeCL, {sig (joinedCL)}, {sig (fadedCL)}, count);
    addSignals (sig (binauralCR), sig (aroundCR), sig (joinedCR), n);
    runChild (fadeCR, {sig (joinedCR)}, {sig (fadedCR)}, count);
    runChild (delayUnitC, {sig (fadedCL), sig (fadedCR)}, {sig (delayedCL), sig (delayedCR)}, count);

    addSignals3 (sig (delayedCL), sig (delayedBL), sig (delayedAL), sig (wetL), n);
    addSignals3 (sig (delayedCR), sig (delayedBR), sig (delayedAR), sig (wetR), n);
}

// OUT, the dry/wet mix, the bypass crossfade and the four outputs (main pair, early pair).
void rnbomatic<EXTERNALENGINE>::outputMixAndBypass (const double* in0, const double* in1, double* out0,
                                                    double* out1, double* out2, double* out3,
                                                    Index count) noexcept
{
    const int n = static_cast<int> (count);
    const double* bypass = sig (slot::bypass);
    const double* mixAmount = sig (slot::mixAmount);
    const double* wetL = sig (slot::wetL);
    const double* wetR = sig (slot::wetR);
    double* sectionL = sig (slot::sectionL);
    double* sectionR = sig (slot::sectionR);
    double* mixedL = sig (slot::mixedL);
    double* mixedR = sig (slot::mixedR);
    double* resultL = sig (slot::resultL);

    runChild (out, {wetL, wetR}, {sectionL, sectionR}, count);
    const double* const section[2] = {sectionL, sectionR};
    const double peak = peakMagnitude (section, 2, n);
    if (peak > hiddenPeak.load (std::memory_order_relaxed))
        hiddenPeak.store (peak, std::memory_order_relaxed);
    // The dry pair comes late by the wet path's delay, into the mix and the bypass crossfade alike.
    dryDelay.process (in0, in1, n);
    const double* dryL = dryDelay.output (0);
    const double* dryR = dryDelay.output (1);
    runChild (mix, {dryL, dryR, sectionL, sectionR, mixAmount}, {mixedL, mixedR}, count);

    linearCrossfade (bypass, mixedL, dryL, resultL, n);
    copySignal (resultL, out0, count);
    linearCrossfade (bypass, mixedR, dryR, out1, n);
    addSignals3 (sig (slot::matrixAL), sig (slot::matrixBL), sig (slot::matrixCL), out2, n);
    addSignals3 (sig (slot::matrixAR), sig (slot::matrixBR), sig (slot::matrixCR), out3, n);
}

} // namespace RNBO
