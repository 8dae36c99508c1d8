#include "patch/core/CombBank.h"

namespace RNBO
{

CombBank::CombBank (const CombBankLayout& bankLayout)
    : ChildPatcher (bankLayout.name, {combCount, 2, 4}),
      layout (bankLayout), combs{CombFilter (bankLayout.combNames[0]), CombFilter (bankLayout.combNames[1]),
                                 CombFilter (bankLayout.combNames[2]), CombFilter (bankLayout.combNames[3]),
                                 CombFilter (bankLayout.combNames[4]), CombFilter (bankLayout.combNames[5]),
                                 CombFilter (bankLayout.combNames[6])}
{
}

void CombBank::allocateBuffers()
{
    for (auto& c : combs)
        c.prepare (processSpec());
}

// Runs on every prepare that changed the rate or block size, or was forced: the lines are cleared.
void CombBank::setupObjectsForRate()
{
    for (auto& c : combs)
        c.prepare (processSpec());
}

void CombBank::perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept
{
    std::array<double, combCount> y{};
    for (Index i = 0; i < n; ++i)
    {
        const double scale = in[7][i] * in[8][i];
        for (std::size_t k = 0; k < combs.size(); ++k)
            y[k] = combs[k].process (in[k][i], scale * layout.factors[k], inputGain, feedForwardGain,
                                     feedbackGain);
        out[0][i] = outputGain * y[0];
        out[1][i] = outputGain * y[1];
        out[2][i] = outputGain * y[3];
        out[3][i] = outputGain * (-1.0 * (y[2] + y[4] + y[5] + y[6]));
    }
}

} // namespace RNBO
