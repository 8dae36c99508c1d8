// The top patcher's per-block signal path.

#include "patch/top/rnbomatic.h"

#include "patch/objects/SignalOps.h"

#include <algorithm>

namespace RNBO
{

namespace
{
// The three gain matrices' pairs keep these slots from the core stage to the early outputs.
constexpr int matrixAL = 6, matrixAR = 9, matrixBL = 12, matrixBR = 3, matrixCL = 1, matrixCR = 20;
} // namespace

void rnbomatic<EXTERNALENGINE>::process (ConstSignalArray inputs, Index numInputs, SignalArray outputs,
                                         Index numOutputs, Index n)
{
    if (!signalsAllocated || maxBlock == 0)
    {
        for (Index c = 0; outputs != nullptr && c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                zeroSignal (outputs[c], n);
        return;
    }
    // A block longer than prepared runs as several blocks of at most the prepared size.
    for (Index from = 0; from < n; from += maxBlock)
        processBlock (inputs, numInputs, outputs, numOutputs, std::min (maxBlock, n - from), from);
}

void rnbomatic<EXTERNALENGINE>::runChild (ChildPatcher& child, std::initializer_list<const double*> in,
                                          std::initializer_list<double*> outs, Index n) noexcept
{
    child.process (in.size() > 0 ? in.begin() : nullptr, in.size(), outs.size() > 0 ? outs.begin() : nullptr,
                   outs.size(), n);
}

void rnbomatic<EXTERNALENGINE>::processBlock (ConstSignalArray inputs, Index numInputs, SignalArray outputs,
                                              Index numOutputs, Index count, Index from) noexcept
{
    const int n = static_cast<int> (count);
    clock.blockSize = n;
    syncTime (getEngine() != nullptr ? getEngine()->getCurrentTime() : 0.0);

    auto input = [&] (Index k) -> const double* {
        return inputs != nullptr && k < numInputs && inputs[k] != nullptr ? inputs[k] + from
                                                                          : zeroBuffer.data();
    };
    auto output = [&] (Index k) -> double*
    {
        return outputs != nullptr && k < numOutputs && outputs[k] != nullptr ? outputs[k] + from
                                                                             : dummyBuffer.data();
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
    double* halfL = sig (0);
    double* halfR = sig (1);
    double* bypass = sig (2);
    double* predelay = sig (3);
    double* delayedL = sig (5);
    double* delayedR = sig (4);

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
    double* delayedL = sig (5);
    double* delayedR = sig (4);
    double* modDepth = sig (3);
    double* combFactor = sig (1);
    double* dampCutoff = sig (0);
    double* damped1L = sig (6);
    double* damped1R = sig (7);
    double* blurL = sig (8);
    double* blurR = sig (9);
    double* gatedBlurL = sig (7);
    double* gatedBlurR = sig (8);
    double* dampedL = sig (9);
    double* dampedR = sig (6);
    double* mixAmount = sig (4);
    double* decay = sig (10);
    double* size = sig (11);
    double* sizeLimit = sig (12);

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
    for (auto& voice : voices)
        runChild (voice, {}, {}, count);
    runChild (s2, {}, {}, count);
    runChild (s1, {}, {}, count);
    runChild (s0, {}, {}, count);
    mixRamp.process (mixAmount, n, clock);
    decayRamp.process (decay, n, clock);
    runChild (p_obj_145, {}, {}, count);
    // The smoothers work in place on one scratch signal; each result is copied out.
    double* scratch = sig (5);
    sizeSmoother.process (scratch, n);
    copySignal (scratch, size, count);
    sizeLimitSmoother.process (scratch, n);
    copySignal (scratch, sizeLimit, count);
}

// The reverb core, its three gain matrices and the pre-diffuser after each.
void rnbomatic<EXTERNALENGINE>::coreMatricesAndDiffusers (Index count) noexcept
{
    const double* gatedBlurL = sig (7);
    const double* gatedBlurR = sig (8);
    const double* dampedL = sig (9);
    const double* dampedR = sig (6);
    const double* size = sig (11);
    const double* combFactor = sig (1);
    const double* decay = sig (10);
    const double* dampCutoff = sig (0);
    const double* modDepth = sig (3);
    const double* sizeLimit = sig (12);
    const std::array<double*, 8> coreOut{sig (5),  sig (13), sig (14), sig (15),
                                         sig (16), sig (17), sig (18), sig (19)};
    // The diffused pairs.
    double* diffusedAL = sig (8);
    double* diffusedAR = sig (7);
    double* diffusedBL = sig (0);
    double* diffusedBR = sig (10);
    double* diffusedCL = sig (19);
    double* diffusedCR = sig (18);

    runChild (
        p_obj_293,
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
    matrix (mtrxA, sig (matrixAL), sig (matrixAR));
    runChild (preA, {sig (matrixAL), sig (matrixAR), size}, {diffusedAL, diffusedAR}, count);
    matrix (mtrxB, sig (matrixBL), sig (matrixBR));
    runChild (preB, {sig (matrixBL), sig (matrixBR), size}, {diffusedBL, diffusedBR}, count);
    matrix (mtrxC, sig (matrixCL), sig (matrixCR));
    runChild (preC, {sig (matrixCL), sig (matrixCR), size}, {diffusedCL, diffusedCR}, count);
}

// The bypass router, the binaural child, the six fade switches and the three delay units; the wet pair
// summed at the end.
void rnbomatic<EXTERNALENGINE>::binauralFadesAndDelays (Index count) noexcept
{
    const int n = static_cast<int> (count);
    // Route j: into the binaural child (routed[2j]) or around it (routed[2j + 1]).
    const std::array<double*, 12> routed{sig (11), sig (17), sig (16), sig (15), sig (14), sig (13),
                                         sig (5),  sig (21), sig (22), sig (23), sig (24), sig (25)};
    const std::array<double*, 6> binaural{sig (18), sig (19), sig (10), sig (0), sig (7), sig (8)};
    const std::array<const double*, 6> diffused{sig (8), sig (7), sig (0), sig (10), sig (19), sig (18)};
    double* wetL = sig (19);
    double* wetR = sig (22);

    runChild (zubBypass, {diffused[0], diffused[1], diffused[2], diffused[3], diffused[4], diffused[5]},
              {routed[0], routed[1], routed[2], routed[3], routed[4], routed[5], routed[6], routed[7],
               routed[8], routed[9], routed[10], routed[11]},
              count);
    runChild (zub, {routed[0], routed[2], routed[4], routed[6], routed[8], routed[10]},
              {binaural[0], binaural[1], binaural[2], binaural[3], binaural[4], binaural[5]}, count);

    // Each pair of fade switches takes a binaural output plus its route around the child; each delay unit
    // takes a faded pair. The signals reuse the slots freed above.
    addSignals (sig (18), sig (17), sig (17), n);
    runChild (p_obj_123, {sig (17)}, {sig (24)}, count);
    addSignals (sig (19), sig (15), sig (15), n);
    runChild (p_obj_122, {sig (15)}, {sig (18)}, count);
    runChild (p_obj_73, {sig (24), sig (18)}, {sig (19), sig (22)}, count);

    addSignals (sig (10), sig (13), sig (13), n);
    runChild (p_obj_120, {sig (13)}, {sig (18)}, count);
    addSignals (sig (0), sig (21), sig (21), n);
    runChild (p_obj_119, {sig (21)}, {sig (10)}, count);
    runChild (p_obj_65, {sig (18), sig (10)}, {sig (0), sig (24)}, count);

    addSignals (sig (7), sig (23), sig (23), n);
    runChild (p_obj_110, {sig (23)}, {sig (10)}, count);
    addSignals (sig (8), sig (25), sig (25), n);
    runChild (p_obj_108, {sig (25)}, {sig (7)}, count);
    runChild (p_obj_47, {sig (10), sig (7)}, {sig (8), sig (18)}, count);

    addSignals3 (sig (8), sig (0), wetL, wetL, n);
    addSignals3 (sig (18), sig (24), wetR, wetR, n);
}

// OUT, the dry/wet mix, the bypass crossfade and the four outputs (main pair, early pair).
void rnbomatic<EXTERNALENGINE>::outputMixAndBypass (const double* in0, const double* in1, double* out0,
                                                    double* out1, double* out2, double* out3,
                                                    Index count) noexcept
{
    const int n = static_cast<int> (count);
    const double* bypass = sig (2);
    const double* mixAmount = sig (4);
    const double* wetL = sig (19);
    const double* wetR = sig (22);
    double* sectionL = sig (7);
    double* sectionR = sig (10);
    double* mixedL = sig (24);
    double* mixedR = sig (18);
    double* resultL = sig (4); // mixAmount is read by then

    runChild (out, {wetL, wetR}, {sectionL, sectionR}, count);
    // The dry pair comes late by the wet path's delay, into the mix and the bypass crossfade alike.
    dryDelay.process (in0, in1, n);
    const double* dryL = dryDelay.output (0);
    const double* dryR = dryDelay.output (1);
    runChild (mix, {dryL, dryR, sectionL, sectionR, mixAmount}, {mixedL, mixedR}, count);

    linearCrossfade (bypass, mixedL, dryL, resultL, n);
    copySignal (resultL, out0, count);
    linearCrossfade (bypass, mixedR, dryR, out1, n);
    addSignals3 (sig (matrixAL), sig (matrixBL), sig (matrixCL), out2, n);
    addSignals3 (sig (matrixAR), sig (matrixBR), sig (matrixCR), out3, n);
}

} // namespace RNBO
