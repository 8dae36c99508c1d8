// The HRIR engine on the generated sets: rendering cost as a real-time factor, and the time of a set
// switch (a prepare at a new rate: the old set dropped, the new one read and transformed).
// Run: build/bench/twv_bench_hrir
#include "zub/HrirEngine.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace
{

constexpr const char* pattern = "hrtf_vireo_hd_%i_bino";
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
    std::mt19937 random (1);
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);
    std::array<std::vector<double>, sources> in, out;
    std::array<const double*, sources> ins;
    std::array<double*, sources> outs;
    for (std::size_t i = 0; i < sources; ++i)
    {
        for (int k = 0; k < blockSize; ++k)
            in[i].push_back (uniform (random));
        out[i].resize (blockSize);
        ins[i] = in[i].data();
        outs[i] = out[i].data();
    }
    for (auto _ : state)
    {
        engine.setSources (az, el, {}, groups);
        engine.process (ins.data(), sources, outs.data(), sources);
        benchmark::DoNotOptimize (out[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime_factor"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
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
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->Arg (192000)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
