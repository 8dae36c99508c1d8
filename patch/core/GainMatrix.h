#pragma once

// "mtrx-A", "mtrx-B", "mtrx-C": 8 x 2 gain matrices that spread the reverb core's eight outputs over one
// pair of virtual sources. STORE's groupers write their cells through CellMatrix.
//
// Threads: as ChildPatcher; cell writes arrive on the thread on which the engine processes the patch.

#include "patch/ChildPatcher.h"
#include "patch/WideClones.h"
#include "patch/objects/Glide.h"
#include "platform/rnbo/RNBO_List.h"

#include <array>

namespace RNBO
{

// The members of a gain matrix that a cell group writes.
struct MatrixCellState
{
    static constexpr int cellCount = 16; // cell = output + 2 * input

    std::array<double, cellCount> gain{};   // current gain, moved by the matrix per sample
    std::array<double, cellCount> step{};   // per-sample step towards the target
    std::array<double, cellCount> target{}; // where the gain ramps to
    double rampLength = 0.0;                // samples; 0 jumps at the next sample
    std::array<list, 2> lastGroup;          // copies of the last cell group
};

// A gain matrix as a destination of cell groups.
class CellMatrix : public virtual TimedPatcher
{
public:
    virtual MatrixCellState& cellState() noexcept = 0;
};

// Each cell's gain moves towards its target by its step before it is used; a cell with step 0 equals
// its target. Silent until the store sends cells. Cells that arrive before the matrix has sounded (at a
// start or after a preparation) take effect on the next sample; once it has sounded, a matrix with no
// ramp time of its own glides to new cells over Glide's time, so a switch of the sphere makes no click.
class GainMatrix : public ChildPatcher, public CellMatrix
{
public:
    static constexpr Index inCount = 8;
    static constexpr Index cells = MatrixCellState::cellCount; // cell = output + 2 x input

    explicit GainMatrix (const char* name) noexcept : ChildPatcher (name, {inCount, 0, 2}) {}

    // Set-up: the ramp length in samples from the ramp time at the matrix's own rate.
    void setupObjects() override { setupRampLength(); }
    void setupRampLength() noexcept
    {
        cellGains.rampLength = rampTime * sampleRate() * 0.001;
        sounded = false;
    }

    // Written by the cell groups of STORE's groupers.
    MatrixCellState& cellState() noexcept override { return cellGains; }

    MatrixCellState cellGains;
    double rampTime = 0.0; // ms

protected:
    void initializeMembers() override
    {
        for (auto& group : cellGains.lastGroup)
            group.clear();
        cellGains.gain = cellGains.step = cellGains.target = {};
        cellGains.rampLength = 0.0;
        rampTime = 0.0;
        sounded = false;
    }

    void setupObjectsForRate() override { setupRampLength(); }

    // Cell gains on their way (or a first block still to come) move on through silence; held, nothing
    // moves.
    void restObjects (Index n) noexcept override
    {
        if (ramping() || !sounded)
            ChildPatcher::restObjects (n);
    }

    // While a ramp runs, every cell moves per sample. Once no cell has a step, each gain equals its target
    // for the rest of the block, and the sums run with fixed gains in the same order (the same result).
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        mix (in, out, n);
        if (!sounded)
        {
            sounded = true;
            if (rampTime == 0.0)
                cellGains.rampLength = Glide::defaultMilliseconds * sampleRate() * 0.001;
        }
    }

private:
    TWV_WIDE_CLONES void mix (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept
    {
        Index i = 0;
        for (; i < n && ramping(); ++i)
        {
            std::array<double, 2> sum{};
            for (std::size_t o = 0; o < 2; ++o)
                for (std::size_t j = 0; j < inCount; ++j)
                    sum[o] += moveGain (o + 2 * j) * in[j][i];
            out[0][i] = sum[0];
            out[1][i] = sum[1];
        }
        if (i == n)
            return;
        cellGains.gain = cellGains.target;
        const auto& g = cellGains.gain;
        for (; i < n; ++i)
        {
            double sum0 = 0.0, sum1 = 0.0;
            for (std::size_t j = 0; j < inCount; ++j)
                sum0 += g[2 * j] * in[j][i];
            for (std::size_t j = 0; j < inCount; ++j)
                sum1 += g[1 + 2 * j] * in[j][i];
            out[0][i] = sum0;
            out[1][i] = sum1;
        }
    }

    bool ramping() const noexcept
    {
        for (const double s : cellGains.step)
            if (s != 0.0) // a NaN step counts as moving, as moveGain treats it
                return true;
        return false;
    }

    double moveGain (std::size_t c) noexcept
    {
        double& g = cellGains.gain[c];
        double& s = cellGains.step[c];
        const double t = cellGains.target[c];
        g += s;
        if ((s > 0.0 && g >= t) || (s < 0.0 && g <= t) || s == 0.0)
        {
            g = t;
            s = 0.0;
        }
        return g;
    }

    bool sounded = false;
};

} // namespace RNBO
