// The HRIR engine on the generated sets: rendering cost as a real-time factor, and the time of a set
// switch (a prepare at a new rate: the old set dropped, the new one read and transformed).
// Run: build/bench/twv_bench_hrir
#include "BenchSupport.h"
#include "zub/HrirEngine.hpp"
#include "zub/HrirSets.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr const char* pattern = zub::hrirSets::resourcePattern;
constexpr std::size_t sources = 6;

// Six sources as the binaural child places them at start-up, noise in, 48 kHz, blocks of 512.
// realtime_factor: seconds of audio rendered per second of processing.
void renderSixSources (benchmark::State& state)
{
    constexpr int rate = 48000, blockSize = 512;
    zub::HrirEngine engine;
    engine.prepare (rate, blockSize, {pattern});
    if (engine.currentSet() == nullptr)
    {
        state.SkipWithError ("no HRIR set at 48 kHz");
        return;
    }
    const float az[] = {-11, 11, -20, 20, -30, 30}, el[] = {-3, -3, 0, 0, 5, 5},
                groups[] = {0, 0, 0, 0, 1, 1};
    const bench::Channels in (sources, static_cast<std::size_t> (blockSize), 0.5),
        out (sources, static_cast<std::size_t> (blockSize));
    for (auto _ : state)
    {
        engine.setSources (az, el, {}, groups);
        engine.process (in.in.data(), sources, out.out.data(), sources);
        benchmark::DoNotOptimize (out.out[0]);
        benchmark::ClobberMemory();
    }
    bench::reportRealtimeFactor (state, blockSize, rate);
}
BENCHMARK (renderSixSources)->Unit (benchmark::kMicrosecond);

// A prepare at the rate given, from an engine holding another rate's set. Must stay under 50 ms.
void switchSet (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const double other = rate == 44100.0 ? 48000.0 : 44100.0;
    zub::HrirEngine engine;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine.prepare (other, 512, {pattern});
        state.ResumeTiming();
        engine.prepare (rate, 512, {pattern});
        if (engine.currentSet() == nullptr)
            state.SkipWithError ("no HRIR set at this rate");
    }
}
BENCHMARK (switchSet)
    ->Apply (
        [] (benchmark::internal::Benchmark* b)
        {
            for (const auto& set : zub::hrirSets::sets)
                b->Arg (set.sampleRate);
        })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
