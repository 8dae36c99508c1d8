// The output section on its own: the wet pair through the input tilt, EXT, the equaliser, the tone
// section, the gains and the limiter stage, noise in. It starts as the top patcher leaves it before
// STORE's first lists, with EXT passing its input, the tilt and the gains set to 1.
// realtime_factor: seconds of audio processed per second of CPU.
// Run: build/bench/twv_bench_output_section
#include "patch/output/OutputSection.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{

void outputSection (benchmark::State& state)
{
    const auto block = static_cast<RNBO::Index> (state.range (0));
    const double rate = 48000.0;
    RNBO::OutputSection out{"OUT"};
    out.initialize();
    out.setUp();
    out.allocate();
    out.prepareToProcess (rate, block, false);
    out.EXT.receiveList (RNBO::list{1.0, 1.0, 1000.0, 0.0, 9.0, 0.0, 1000.0, 1.0});
    out.p_obj_74.sendCoefficients (RNBO::list{1.0, 0.0, 0.0, 0.0, 0.0});
    out.p_obj_71.receiveToneList (RNBO::list{20.0, 20000.0, 2550.0, 0.0});
    out.setFixedGains (RNBO::list{1.0});
    out.setStyleGainPair (1.0);
    out.setVolumeGain (1.0);

    std::mt19937 gen (1);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    std::array<std::vector<double>, 2> in, result;
    for (std::size_t c = 0; c < 2; ++c)
    {
        for (RNBO::Index i = 0; i < block; ++i)
            in[c].push_back (noise (gen));
        result[c].resize (block);
    }
    const double* ins[2] = {in[0].data(), in[1].data()};
    double* outs[2] = {result[0].data(), result[1].data()};
    for (auto _ : state)
    {
        out.process (ins, 2, outs, 2, block);
        benchmark::DoNotOptimize (result[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_factor"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * static_cast<double> (block) / rate,
                            benchmark::Counter::kIsRate);
}
BENCHMARK (outputSection)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

} // namespace
