// A host's state calls (getStateInformation, setStateInformation) on the built bundle, loaded through JUCE's
// VST3 hosting as a DAW loads it, at the host block sizes that decide how long a call could wait:
// - FirstCall: the first call after a prepare, with no block ever (each iteration a new instance);
// - LaterCall: the next calls, still with no block;
// - BlocksRunning: every call while an audio thread runs paced blocks at 48 kHz (a call is answered at the
//   next block's boundary, so half a block on average is the call's wait, not its work).
// Times are the calls' own wall-clock times (manual time): with no block coming, a call that waits for none
// costs only its own work, so FirstCall and LaterCall should match each other at every block size.
// Run: build/bench/twv_bench_state_calls --bundle PATH/Tarnwell\ Reverb.vst3 [benchmark flags]
#include "tools/testhost/HostedPlugin.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

namespace
{
juce::File bundle;
constexpr double rate = 48000.0;
constexpr int calls = 20;

using Clock = std::chrono::steady_clock;

std::unique_ptr<testhost::HostedPlugin> preparedInstance (int block)
{
    auto host = std::make_unique<testhost::HostedPlugin> (bundle, rate, block);
    host->instance().setRateAndBufferSizeDetails (rate, block);
    host->instance().prepareToPlay (rate, block);
    return host;
}

// A prepared instance that has made its first call, a save, whose state the restores then take.
std::unique_ptr<testhost::HostedPlugin> afterItsFirstCall (int block, juce::MemoryBlock& state)
{
    auto host = preparedInstance (block);
    host->instance().getStateInformation (state);
    return host;
}

// One state call of the kind the benchmark's second argument names (0 save, 1 restore), timed.
double timedCall (testhost::HostedPlugin& host, bool restore, const juce::MemoryBlock& state)
{
    const auto start = Clock::now();
    if (restore)
        host.instance().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    else
    {
        juce::MemoryBlock saved;
        host.instance().getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getData());
    }
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void FirstCall (benchmark::State& s)
{
    const auto block = static_cast<int> (s.range (0));
    const bool restore = s.range (1) != 0;
    juce::MemoryBlock state;
    for (auto _ : s)
    {
        auto host = preparedInstance (block);
        if (restore)
        {
            // The state to restore is taken from another instance: this one's first call stays its first.
            auto source = preparedInstance (block);
            source->instance().getStateInformation (state);
        }
        s.SetIterationTime (timedCall (*host, restore, state));
    }
}

void LaterCall (benchmark::State& s)
{
    const auto block = static_cast<int> (s.range (0));
    const bool restore = s.range (1) != 0;
    juce::MemoryBlock state;
    auto host = afterItsFirstCall (block, state);
    for (auto _ : s)
        s.SetIterationTime (timedCall (*host, restore, state));
}

void BlocksRunning (benchmark::State& s)
{
    const auto block = static_cast<int> (s.range (0));
    const bool restore = s.range (1) != 0;
    juce::MemoryBlock state;
    auto host = afterItsFirstCall (block, state);
    std::atomic<bool> stop{false};
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (block / rate));
            auto due = Clock::now();
            while (!stop.load())
            {
                buffer.clear();
                host->instance().processBlock (buffer, midi);
                due += period;
                std::this_thread::sleep_until (due);
            }
        });
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    for (auto _ : s)
        s.SetIterationTime (timedCall (*host, restore, state));
    stop.store (true);
    audio.join();
}

void sizes (benchmark::internal::Benchmark* b)
{
    for (const int restore : {0, 1})
        for (const int block : {512, 4096, 8192})
            b->Args ({block, restore});
    b->ArgNames ({"block", "restore"});
}
} // namespace

BENCHMARK (FirstCall)->Apply (sizes)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (LaterCall)->Apply (sizes)->UseManualTime()->Iterations (calls)->Unit (benchmark::kMillisecond);
BENCHMARK (BlocksRunning)
    ->Args ({512, 0})
    ->Args ({512, 1})
    ->ArgNames ({"block", "restore"})
    ->UseManualTime()
    ->Iterations (calls)
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp (argv[i], "--bundle") == 0)
        {
            bundle = juce::File (juce::String::fromUTF8 (argv[i + 1]));
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    if (bundle == juce::File())
    {
        std::cerr << "usage: twv_bench_state_calls --bundle PATH.vst3 [benchmark flags]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
