#include "patch/core/CombBank.h"

#include <algorithm>

namespace RNBO
{

CombBank::CombBank (const CombBankLayout& bankLayout)
    : ChildPatcher (bankLayout.name, {combCount, 2, 4}),
      layout (bankLayout), combs{CombFilter (bankLayout.combNames[0]), CombFilter (bankLayout.combNames[1]),
                                 CombFilter (bankLayout.combNames[2]), CombFilter (bankLayout.combNames[3]),
                                 CombFilter (bankLayout.combNames[4]), CombFilter (bankLayout.combNames[5]),
                                 CombFilter (bankLayout.combNames[6])}
{
    // The delays follow size and the comb delay factor through DelayTimeFollowers: their steps cross-fade.
    for (auto& c : combs)
        c.fadeJumps (true);
}

// The one place the combs take their line storage: every prepare that changed the rate or block size, or
// was forced. The lines are cleared.
void CombBank::setupObjectsForRate()
{
    for (auto& c : combs)
        c.prepare (processSpec());
}

void CombBank::prepareToProcess (SampleRate rate, Index maxBlockSize, bool force)
{
    for (auto& buffer : scratch)
        buffer.grow (maxBlockSize);
    ChildPatcher::prepareToProcess (rate, maxBlockSize, force);
}

// The combs never share state, so each runs over the whole block in turn (its lines stay in the cache);
// every sample sees the same operations in the same order as comb by comb per sample. All inputs are read
// before any output is written, so outputs may share memory with inputs.
void CombBank::perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept
{
    // Blocks are at most the prepared size (the plug-in slices longer host blocks before the patch); a
    // longer one, or one before any prepare, comes out silent rather than overrun the block buffers.
    if (n > scratch[0].size())
        return writeSilence (out, 4, n);

    double* const scale = scratch[0].data();
    double* const y0 = scratch[1].data();
    double* const y1 = scratch[2].data();
    double* const y3 = scratch[3].data();
    double* const inverted = scratch[4].data(); // combs 3, 5, 6 and 7, summed in that order
    for (Index i = 0; i < n; ++i)
        scale[i] = in[7][i] * in[8][i];
    double* const sums[combCount] = {y0, y1, inverted, y3, inverted, inverted, inverted};
    // A delay scale that holds over the piece lets each comb run at one delay.
    const bool steady = std::all_of (scale, scale + n, [s = scale[0]] (double v) { return v == s; });
    double* const added = scratch[5].data();
    for (std::size_t k = 0; k < combs.size(); ++k)
    {
        auto& comb = combs[k];
        const double factor = layout.factors[k];
        const double* x = in[k];
        double* y = sums[k];
        const bool adds = k >= 4; // combs 5, 6 and 7 add onto comb 3
        if (steady)
        {
            comb.process (x, adds ? added : y, static_cast<int> (n), scale[0] * factor, inputGain,
                          feedForwardGain, feedbackGain);
            for (Index i = 0; adds && i < n; ++i)
                y[i] = y[i] + added[i];
            continue;
        }
        for (Index i = 0; i < n; ++i)
        {
            const double v = comb.process (x[i], scale[i] * factor, inputGain, feedForwardGain, feedbackGain);
            y[i] = adds ? y[i] + v : v;
        }
    }
    for (Index i = 0; i < n; ++i)
    {
        out[0][i] = outputGain * y0[i];
        out[1][i] = outputGain * y1[i];
        out[2][i] = outputGain * y3[i];
        out[3][i] = outputGain * (-1.0 * inverted[i]);
    }
}

} // namespace RNBO
