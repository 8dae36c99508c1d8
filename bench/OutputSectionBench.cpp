// The output section on its own: the wet pair through the input tilt, EXT, the equaliser, the tone
// section, the gains and the limiter stage, noise in. It starts as the top patcher leaves it before
// STORE's first lists, with EXT passing its input, the tilt and the gains set to 1.
// realtime_factor: seconds of audio processed per second of CPU.
// Run: build/bench/twv_bench_output_section
#include "BenchSupport.h"
#include "patch/output/OutputSection.h"

#include <benchmark/benchmark.h>

namespace
{

void outputSection (benchmark::State& state)
{
    const auto block = static_cast<RNBO::Index> (state.range (0));
    const double rate = 48000.0;
    RNBO::OutputSection out{"OUT"};
    bench::prepareChild (out, rate, block);
    out.EXT.receiveList (RNBO::list{1.0, 1.0, 1000.0, 0.0, 9.0, 0.0, 1000.0, 1.0});
    out.tiltDesigner.sendCoefficients (RNBO::list{1.0, 0.0, 0.0, 0.0, 0.0});
    out.toneSection.receiveToneList (RNBO::list{20.0, 20000.0, 2550.0, 0.0});
    out.setFixedGains (RNBO::list{1.0});
    out.setStyleGainPair (1.0);
    out.setVolumeGain (1.0);

    const bench::Channels in (2, block, 0.5), result (2, block);
    for (auto _ : state)
    {
        out.process (in.in.data(), 2, result.out.data(), 2, block);
        benchmark::DoNotOptimize (result.out[0]);
        benchmark::ClobberMemory();
    }
    bench::reportRealtimeFactor (state, static_cast<double> (block), rate);
}
BENCHMARK (outputSection)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);

} // namespace
