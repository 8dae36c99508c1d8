// The whole plug-in as a host runs it: the processor the library exports, on the real patch with every
// child, noise in, stereo, at the rates and host block sizes hosts use most.
// realtime_factor: seconds of audio processed per second of CPU.
// Run: build/bench/twv_bench_processor
#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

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
    state.counters["realtime_factor"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (processor)
    ->ArgsProduct ({{44100, 48000, 96000}, {64, 480, 512}})
    ->ArgNames ({"rate", "block"})
    ->Unit (benchmark::kMicrosecond);

} // namespace

// The processor's timers and its editor bridge need JUCE's message manager.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
