// Cost of the reverb core per block: four noise inputs, modulation and damping on, cross-feed on.
// The counter "realtime_factor" is how many times faster than real time the core runs at the block's rate.

#include "patch/core/ReverbCore.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{

void reverbCoreBlock (benchmark::State& state)
{
    const auto block = static_cast<RNBO::Index> (state.range (0));
    const double rate = 48000.0;
    RNBO::ReverbCore core{"p_obj-293"};
    core.initialize();
    core.setUp();
    core.allocate();
    core.prepareToProcess (rate, block, false);
    core.p_obj_287.gains.fill (1.0);
    core.p_obj_288.gains.fill (1.0);

    std::mt19937 gen (1);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::array<std::vector<double>, 10> in;
    const double controls[6] = {1.0, 1.0, 0.6, 8000.0, 2.0, 0.6}; // size .. level
    for (std::size_t c = 0; c < in.size(); ++c)
    {
        in[c].resize (block);
        for (auto& x : in[c])
            x = c < 4 ? noise (gen) : controls[c - 4];
    }
    std::array<std::vector<double>, 8> out;
    std::array<const double*, 10> ins{};
    std::array<double*, 8> outs{};
    for (std::size_t c = 0; c < in.size(); ++c)
        ins[c] = in[c].data();
    for (std::size_t c = 0; c < out.size(); ++c)
    {
        out[c].resize (block);
        outs[c] = out[c].data();
    }

    for (auto _ : state)
    {
        core.process (ins.data(), ins.size(), outs.data(), outs.size(), block);
        benchmark::DoNotOptimize (out[0].data());
    }
    const auto samples = static_cast<double> (state.iterations()) * static_cast<double> (block);
    state.SetItemsProcessed (static_cast<std::int64_t> (samples));
    state.counters["realtime_factor"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK (reverbCoreBlock)->Arg (64)->Arg (512);
