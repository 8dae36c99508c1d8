#pragma once

#include "patch/objects/FeedbackDelayFilters.h"
#include "patch/ChildPatcher.h"
#include "patch/SignalBuffer.h"

#include <array>
#include <cstddef>

namespace RNBO
{

// What tells the two comb banks apart: their comb objects' names and delay factors (ms of delay per
// unit of the delay-scale product), in bank order.
struct CombBankLayout
{
    const char* name;
    std::array<const char*, 7> combNames;
    std::array<double, 7> factors;
};

inline constexpr CombBankLayout combBankL{"CombL~",
                                          {"comb_tilde_01", "comb_tilde_02", "comb_tilde_03", "comb_tilde_04",
                                           "comb_tilde_05", "comb_tilde_06", "comb_tilde_07"},
                                          {110.0, 160.0, 50.0, 25.0, 69.0, 80.0, 75.0}};
inline constexpr CombBankLayout combBankR{"CombR~",
                                          {"comb_tilde_08", "comb_tilde_09", "comb_tilde_10", "comb_tilde_11",
                                           "comb_tilde_12", "comb_tilde_13", "comb_tilde_14"},
                                          {110.0, 135.0, 55.0, 3.0, 35.0, 27.0, 52.0}};

// A bank of seven parallel comb~ filters at the end of the reverb core. Inputs 1 to 7 are combed, inputs
// 8 and 9 (size and comb control) multiply into the delay scale. Combs 1, 2 and 4 give outputs 1, 2
// and 3; combs 3, 5, 6 and 7 are summed, inverted, into output 4.
//
// Threads: as ChildPatcher; prepareToProcess takes the combs' storage (allocates).
class CombBank : public ChildPatcher
{
public:
    static constexpr int combCount = 7;
    static constexpr double inputGain = 0.5, feedForwardGain = 0.99, feedbackGain = 0.5;
    static constexpr double outputGain = 0.355;

    explicit CombBank (const CombBankLayout& bankLayout);

    // Also sizes the block buffers of the combs' outputs. May allocate.
    void prepareToProcess (SampleRate rate, Index maxBlockSize, bool force) override;

    const CombFilter& comb (int k) const noexcept { return combs[static_cast<std::size_t> (k)]; }

    // Whether the combs' delays come from engaged followers (see DelayLine::takeSmallJumps).
    void takeSmallJumps (bool on) noexcept
    {
        for (auto& c : combs)
            c.takeSmallJumps (on);
    }

    // Zeros in every comb's lines; their positions stay. Never allocates.
    void clearLines() noexcept
    {
        for (auto& c : combs)
            c.reset();
    }

protected:
    void setupObjectsForRate() override;
    // Signal work alone: a rest leaves the lines as they stand, but their next reads start afresh.
    void restObjects (Index) noexcept override
    {
        for (auto& c : combs)
            c.readsSkipped();
    }
    // n is at most the prepared maximum block size.
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override;

private:

    const CombBankLayout& layout;
    std::array<CombFilter, combCount> combs;
    // The delay scale, outputs of combs 1, 2 and 4, the inverted sum, one comb's output to add to it.
    std::array<SignalBuffer, 6> scratch;
};

template <const CombBankLayout& Layout> class NamedCombBank : public CombBank
{
public:
    NamedCombBank() : CombBank (Layout) {}
};

using CombBankL = NamedCombBank<combBankL>;
using CombBankR = NamedCombBank<combBankR>;

} // namespace RNBO
