#pragma once

// What the benchmark programs share: the real-time factor counter, seeded noise channels with the pointer
// arrays a process call takes, and a patch child made ready the way its parent makes it.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

namespace bench
{

// The counter "realtime_factor": seconds of audio processed per second of CPU, at `samplesPerIteration`
// samples per timed iteration.
inline void reportRealtimeFactor (benchmark::State& state, double samplesPerIteration, double rate)
{
    state.counters["realtime_factor"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * samplesPerIteration / rate, benchmark::Counter::kIsRate);
}

// `count` channels of `length` samples: uniform noise within ±amplitude from a fixed seed, or silence
// (amplitude 0) for outputs. `in` and `out` point at the channels.
struct Channels
{
    Channels (std::size_t count, std::size_t length, double amplitude = 0.0)
        : samples (count, std::vector<double> (length, 0.0))
    {
        std::mt19937 random (1);
        std::uniform_real_distribution<double> noise (-amplitude, amplitude);
        for (auto& channel : samples)
        {
            if (amplitude > 0.0)
                for (auto& x : channel)
                    x = noise (random);
            in.push_back (channel.data());
            out.push_back (channel.data());
        }
    }

    std::vector<std::vector<double>> samples;
    std::vector<const double*> in;
    std::vector<double*> out;
};

// A child of the patch set up, given its memory and prepared, as its parent does before the first block.
template <typename Child, typename Index> void prepareChild (Child& child, double rate, Index block)
{
    child.initialize();
    child.setUp();
    child.prepareToProcess (rate, block, false);
}

} // namespace bench
