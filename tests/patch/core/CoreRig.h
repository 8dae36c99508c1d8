#pragma once

// Drives the reverb core alone, block by block, with constant control signals and chosen audio.

#include "patch/PatchRandom.h"
#include "patch/core/ReverbCore.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace RNBO::test
{

struct CoreControls
{
    double size = 1.0, combCtl = 1.0, decay = 0.5, cutoff = 1e9, depth = 0.0, level = 0.4;
};

// The shared random state and the clock pinned, so that every core set up after it draws the same seeds.
inline void pinSeeds()
{
    PatchRandomTesting::seedShared (7.0);
    PatchRandomTesting::pinClock (0);
}

// Pins the seeds for as long as it lives; the real clock is read again afterwards.
struct PinnedSeeds
{
    PinnedSeeds() { pinSeeds(); }
    ~PinnedSeeds() { PatchRandomTesting::pinClock (std::nullopt); }
    PinnedSeeds (const PinnedSeeds&) = delete;
    PinnedSeeds& operator= (const PinnedSeeds&) = delete;
};

struct CoreRig
{
    PinnedSeeds seeds;
    ReverbCore core{"p_obj-293"};
    CoreControls controls;
    std::array<std::vector<double>, 10> in;
    std::array<std::vector<double>, 8> out; // everything run so far

    explicit CoreRig (double rate = 48000.0, Index block = 64)
    {
        core.initialize();
        core.setUp();
        core.prepareToProcess (rate, block, false);
    }

    void setCrossFeed (double g)
    {
        core.crossFeedL.gains.fill (g);
        core.crossFeedR.gains.fill (g);
    }

    // Runs the four audio channels (missing samples are silence) for n samples in blocks of `block`.
    void run (Index n, const std::array<std::vector<double>, 4>& audio = {}, Index block = 64)
    {
        for (Index from = 0; from < n; from += block)
        {
            const Index count = std::min (block, n - from);
            const double controlValues[6] = {controls.size,   controls.combCtl, controls.decay,
                                             controls.cutoff, controls.depth,   controls.level};
            for (std::size_t c = 0; c < in.size(); ++c)
            {
                in[c].assign (count, c < 4 ? 0.0 : controlValues[c - 4]);
                if (c < 4)
                    for (Index i = 0; i < count && from + i < audio[c].size(); ++i)
                        in[c][i] = audio[c][from + i];
            }
            std::array<const double*, 10> ins{};
            for (std::size_t c = 0; c < in.size(); ++c)
                ins[c] = in[c].data();
            std::array<std::vector<double>, 8> block8;
            std::array<double*, 8> outs{};
            for (std::size_t c = 0; c < out.size(); ++c)
            {
                block8[c].assign (count, -7.0);
                outs[c] = block8[c].data();
            }
            core.process (ins.data(), ins.size(), outs.data(), outs.size(), count);
            for (std::size_t c = 0; c < out.size(); ++c)
                out[c].insert (out[c].end(), block8[c].begin(), block8[c].end());
        }
    }
};

} // namespace RNBO::test
