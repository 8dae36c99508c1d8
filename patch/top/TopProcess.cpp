// The top patcher's per-block signal path.

#include "patch/top/rnbomatic.h"

#include "patch/objects/SignalOps.h"

#include <algorithm>

namespace RNBO
{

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

void rnbomatic<EXTERNALENGINE>::bypassCrossfade (const double* x, const double* a, const double* b, double* o,
                                                 int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double raw = x[i];
        const double c =
            raw > 1.0 ? 1.0 : (raw > 0.0 ? raw : 0.0); // a NaN counts as 0, as in linearCrossfade
        o[i] = crossfadeWeight (c) * a[i] + crossfadeWeight (c - 1.0) * b[i];
    }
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

    for (int i = 0; i < n; ++i)
    {
        sig (0)[i] = 0.5 * in0[i];
        sig (1)[i] = 0.5 * in1[i];
    }
    bypassRamp.perform (sig (2), n, clock);
    predelayRamp.perform (sig (3), n, clock);
    predelayLineL.perform (sig (0), sig (3), sig (5), n);
    predelayLineR.perform (sig (1), sig (3), sig (4), n);

    runChild (store, {}, {sig (3), sig (1), sig (0)}, count);
    runChild (damp1, {sig (5), sig (4), sig (0)}, {sig (6), sig (7)}, count);
    runChild (blur, {sig (6), sig (7)}, {sig (8), sig (9)}, count);
    for (int i = 0; i < n; ++i)
    {
        sig (7)[i] = room1Gate * sig (8)[i];
        sig (8)[i] = room1Gate * sig (9)[i];
    }
    runChild (damp, {sig (5), sig (4), sig (0)}, {sig (9), sig (6)}, count);
    for (int i = 0; i < n; ++i)
    {
        sig (9)[i] = styleGain * (room2Gate * sig (9)[i]);
        sig (6)[i] = styleGain * (room2Gate * sig (6)[i]);
    }
    for (auto& voice : voices)
        runChild (voice, {}, {}, count);
    runChild (s2, {}, {}, count);
    runChild (s1, {}, {}, count);
    runChild (s0, {}, {}, count);
    mixRamp.perform (sig (4), n, clock);
    decayRamp.perform (sig (10), n, clock);
    runChild (p_obj_145, {}, {}, count);
    sizeSmoother.perform (sig (5), n);
    copySignal (sig (5), sig (11), count);
    sizeLimitSmoother.perform (sig (5), n);
    copySignal (sig (5), sig (12), count);

    runChild (p_obj_293,
              {sig (7), sig (8), sig (9), sig (6), sig (11), sig (1), sig (10), sig (0), sig (3), sig (12)},
              {sig (5), sig (13), sig (14), sig (15), sig (16), sig (17), sig (18), sig (19)}, count);
    const auto coreOut = {sig (5), sig (13), sig (14), sig (15), sig (16), sig (17), sig (18), sig (19)};
    auto matrix = [&] (ChildPatcher& m, double* a, double* b)
    {
        const double* ins[8];
        std::copy (coreOut.begin(), coreOut.end(), ins);
        double* outs[2] = {a, b};
        m.process (ins, 8, outs, 2, count);
    };
    matrix (mtrxA, sig (6), sig (9));
    runChild (preA, {sig (6), sig (9), sig (11)}, {sig (8), sig (7)}, count);
    matrix (mtrxB, sig (12), sig (3));
    runChild (preB, {sig (12), sig (3), sig (11)}, {sig (0), sig (10)}, count);
    matrix (mtrxC, sig (1), sig (20));
    runChild (preC, {sig (1), sig (20), sig (11)}, {sig (19), sig (18)}, count);

    runChild (zubBypass, {sig (8), sig (7), sig (0), sig (10), sig (19), sig (18)},
              {sig (11), sig (17), sig (16), sig (15), sig (14), sig (13), sig (5), sig (21), sig (22),
               sig (23), sig (24), sig (25)},
              count);
    runChild (zub, {sig (11), sig (16), sig (14), sig (5), sig (22), sig (24)},
              {sig (18), sig (19), sig (10), sig (0), sig (7), sig (8)}, count);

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

    addSignals3 (sig (8), sig (0), sig (19), sig (19), n);
    addSignals3 (sig (18), sig (24), sig (22), sig (22), n);
    runChild (out, {sig (19), sig (22)}, {sig (7), sig (10)}, count);
    // The dry pair comes late by the wet path's delay, into the mix and the bypass crossfade alike.
    dryDelay.process (in0, in1, n);
    const double* dry0 = dryDelay.output (0);
    const double* dry1 = dryDelay.output (1);
    runChild (mix, {dry0, dry1, sig (7), sig (10), sig (4)}, {sig (24), sig (18)}, count);

    bypassCrossfade (sig (2), sig (24), dry0, sig (4), n);
    copySignal (sig (4), out0, count);
    linearCrossfade (sig (2), sig (18), dry1, out1, n);
    addSignals3 (sig (6), sig (12), sig (1), out2, n);
    addSignals3 (sig (9), sig (3), sig (20), out3, n);

    runChild (c, {}, {}, count);
    transportModel.advance (count);
    clock.sampleCounter += static_cast<double> (count);
}

} // namespace RNBO
