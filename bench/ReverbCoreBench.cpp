// Cost of the reverb core per block: four noise inputs, modulation and damping on, cross-feed on.
// The counter "realtime_factor" is how many times faster than real time the core runs at the block's rate.

#include "BenchSupport.h"
#include "patch/core/ReverbCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace
{

void reverbCoreBlock (benchmark::State& state)
{
    const auto block = static_cast<RNBO::Index> (state.range (0));
    const double rate = 48000.0;
    RNBO::ReverbCore core{"p_obj-293"};
    bench::prepareChild (core, rate, block);
    core.crossFeedL.gains.fill (1.0);
    core.crossFeedR.gains.fill (1.0);

    // Four noise inputs, then the six controls held.
    bench::Channels in (10, block, 1.0);
    const double controls[6] = {1.0, 1.0, 0.6, 8000.0, 2.0, 0.6}; // size .. level
    for (std::size_t c = 4; c < 10; ++c)
        std::fill (in.samples[c].begin(), in.samples[c].end(), controls[c - 4]);
    const bench::Channels out (8, block);

    for (auto _ : state)
    {
        core.process (in.in.data(), 10, out.out.data(), 8, block);
        benchmark::DoNotOptimize (out.out[0]);
    }
    const auto samples = static_cast<double> (state.iterations()) * static_cast<double> (block);
    state.SetItemsProcessed (static_cast<std::int64_t> (samples));
    bench::reportRealtimeFactor (state, static_cast<double> (block), rate);
}

} // namespace

BENCHMARK (reverbCoreBlock)->Arg (64)->Arg (512);
