#pragma once

#include "patch/top/ChildPatcher.h"
#include "platform/rnbo/RNBO_List.h"

#include <array>

namespace RNBO
{

// The gains of an 8 x 2 matrix, set cell by cell by the list stores' groupers.
struct MatrixCellState
{
    static constexpr int cellCount = 16; // cell = output + 2 * input

    std::array<double, cellCount> gain{};   // current gain, moved by the matrix per sample
    std::array<double, cellCount> step{};   // per-sample step towards the target
    std::array<double, cellCount> target{}; // where the gain ramps to
    double rampLength = 0.0;                // samples; 0 jumps at the next sample
    std::array<list, 2> lastGroup;          // copies of the last cell group
};

// Gain matrix ("mtrx-A", "mtrx-B", "mtrx-C"): spreads the reverb core's eight outputs over one pair of
// virtual sources. Each cell's gain moves towards its target by its step before it is used; with step 0
// it equals its target, so a new cell takes effect on the next sample.
//
// Threads: as ChildPatcher; the cells are written on the audio thread between blocks.
class GainMatrix : public ChildPatcher
{
public:
    static constexpr int inputs = 8;

    explicit GainMatrix (const char* name) : ChildPatcher (name, inputs, 0, 2)
    {
        for (auto& group : cells.lastGroup)
            group.reserve (4);
    }

    // Set-up: the ramp length in samples from the ramp time at the matrix's own rate.
    void setupRampLength() noexcept { cells.rampLength = rampTime * sampleRate() * 0.001; }

    MatrixCellState cells;
    double rampTime = 0.0; // ms

protected:
    // The cells keep what construction gave them: a matrix stays silent until its store sends cells.
    void initializeMembers() override { rampTime = 0.0; }

    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (Index i = 0; i < n; ++i)
        {
            std::array<double, 2> sum{};
            for (std::size_t o = 0; o < 2; ++o)
                for (std::size_t j = 0; j < inputs; ++j)
                    sum[o] += moveGain (o + 2 * j) * in[j][i];
            out[0][i] = sum[0];
            out[1][i] = sum[1];
        }
    }

private:
    double moveGain (std::size_t c) noexcept
    {
        double& g = cells.gain[c];
        double& s = cells.step[c];
        const double t = cells.target[c];
        g += s;
        if ((s > 0.0 && g >= t) || (s < 0.0 && g <= t) || s == 0.0)
        {
            g = t;
            s = 0.0;
        }
        return g;
    }
};

} // namespace RNBO
