// The whole plug-in as a host runs it: the processor the library exports, on the real patch with every
// child, noise in, stereo, at the rates and host block sizes hosts use most.
// realtime_factor: seconds of audio processed per second of CPU.
// Run: build/bench/twv_bench_processor
//
// An optimisation must not change the sound beyond floating-point reordering. The same program renders
// a fixed, seeded signal through the plug-in for a before/after comparison:
//   build/bench/twv_bench_processor --render FILE [RATE BLOCK]   (raw 32-bit floats, left then right)
// and compares two such renders:
//   build/bench/twv_bench_processor --compare A B   (largest difference relative to the largest sample)
#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "patch/PatchRandom.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

void processor (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto block = static_cast<int> (state.range (1));
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);

    // One second of noise, fed round and round so the reverb never runs dry.
    const int length = static_cast<int> (rate);
    juce::AudioBuffer<float> noise (2, length);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            noise.setSample (ch, i, sample (random));

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int pos = 0;
    for (auto _ : state)
    {
        // The host's copy into its buffer counts, as it does in a host.
        const int n = std::min (block, length - pos);
        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.copyFrom (ch, 0, noise, ch, pos, n);
            if (n < block)
                buffer.copyFrom (ch, n, noise, ch, 0, block - n);
        }
        pos = (pos + block) % length;
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    plugin->releaseResources();
    bench::reportRealtimeFactor (state, block, rate);
}
BENCHMARK (processor)
    ->ArgsProduct ({{44100, 48000, 96000}, {64, 480, 512}})
    ->ArgNames ({"rate", "block"})
    ->Unit (benchmark::kMicrosecond);

// What a host's idle track costs: silence after a tail, timed once the output has stayed below -140 dBFS
// for a second (the untimed set-up runs a second of noise and then silence until the patch rests).
void silenceAfterTail (benchmark::State& state)
{
    const auto rate = static_cast<double> (state.range (0));
    const auto block = static_cast<int> (state.range (1));
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::mt19937 random (1);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    for (int done = 0; done < static_cast<int> (rate); done += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, sample (random));
        plugin->processBlock (buffer, midi);
    }
    // The tail and the second after it: 30 s is well past both at every setting of the default preset.
    for (int done = 0; done < static_cast<int> (30 * rate); done += block)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
    }
    for (auto _ : state)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    plugin->releaseResources();
    bench::reportRealtimeFactor (state, block, rate);
}
BENCHMARK (silenceAfterTail)
    ->ArgsProduct ({{44100, 48000, 96000}, {64, 480, 512}})
    ->ArgNames ({"rate", "block"})
    ->Unit (benchmark::kMicrosecond);

} // namespace

// Three seconds of seeded noise, then two of silence, in host blocks of `block`; random generators seeded.
int renderSeeded (const char* path, double rate, int block)
{
    RNBO::PatchRandomTesting::seedShared (7);
    RNBO::PatchRandomTesting::pinClock (1234);
    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
    const int length = static_cast<int> (5 * rate), loud = static_cast<int> (3 * rate);
    std::vector<float> out[2];
    std::mt19937 random (1);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < length; pos += block)
    {
        const int n = std::min (block, length - pos);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, pos + i < loud ? sample (random) : 0.0f);
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[ch].insert (out[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
    }
    std::ofstream file (path, std::ios::binary);
    for (const auto& channel : out)
        file.write (reinterpret_cast<const char*> (channel.data()),
                    static_cast<std::streamsize> (channel.size() * sizeof (float)));
    if (!file)
    {
        std::fprintf (stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

std::vector<float> readFloats (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> values (bytes.size() / sizeof (float));
    std::memcpy (values.data(), bytes.data(), values.size() * sizeof (float));
    return values;
}

// Prints the largest difference relative to the largest sample; fails unless the renders agree within
// 1e-6 of it.
int compareRenders (const char* a, const char* b)
{
    const auto x = readFloats (a), y = readFloats (b);
    if (x.empty() || x.size() != y.size())
    {
        std::fprintf (stderr, "the renders differ in length or are empty\n");
        return 1;
    }
    double peak = 0.0, worst = 0.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        peak = std::max (peak, static_cast<double> (std::fabs (x[i])));
        const double d = std::fabs (static_cast<double> (x[i]) - static_cast<double> (y[i]));
        worst = std::max (worst, d);
        differing += d != 0.0 || std::isnan (x[i]) != std::isnan (y[i]) ? 1 : 0;
    }
    const double relative = peak > 0.0 ? worst / peak : worst;
    std::printf ("samples %zu, differing %zu, peak %.9g, largest difference %.3g (relative %.3g)\n", x.size(),
                 differing, peak, worst, relative);
    return relative <= 1e-6 && peak > 0.0 ? 0 : 1;
}

// The processor's timers and its editor bridge need JUCE's message manager.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? argv[1] : "";
    if (mode == "--render" && (argc == 3 || argc == 5))
        return renderSeeded (argv[2], argc == 5 ? std::atof (argv[3]) : 48000.0,
                             argc == 5 ? std::atoi (argv[4]) : 512);
    if (mode == "--compare" && argc == 4)
        return compareRenders (argv[2], argv[3]);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
