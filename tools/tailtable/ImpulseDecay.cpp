#include "ImpulseDecay.h"

#include "patch/PatchRandom.h"
#include "patch/TopPatcherFactory.h"
#include "patch/top/PatchParameters.h"
#include "patch/top/PatcherData.h"
#include "plugin/TWVAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace twv_tail
{

namespace
{
constexpr int blockSize = 512;

// Pins the patch's random sources while a processor is made, so that every render of a setting gives
// the same samples.
class SeededRandom
{
public:
    explicit SeededRandom (double seed)
    {
        RNBO::PatchRandomTesting::seedShared (seed);
        RNBO::PatchRandomTesting::pinClock (static_cast<std::uint32_t> (seed));
    }
    ~SeededRandom() { RNBO::PatchRandomTesting::pinClock (std::nullopt); }
    SeededRandom (const SeededRandom&) = delete;
    SeededRandom& operator= (const SeededRandom&) = delete;
};

// The whole plug-in as a host has it after loading: its first program, then the settings as a host
// sets them.
// Processors are made one at a time: the seeding is process-wide. Their renders may run side by side.
std::unique_ptr<TWVAudioProcessor> makeProcessor (const Settings& settings, double sampleRate, double seed)
{
    static std::mutex making;
    const std::scoped_lock lock (making);
    SeededRandom seeded (seed);
    auto processor = std::make_unique<TWVAudioProcessor> (RNBO::patcherDescription(), RNBO::patcherPresets(),
                                                          RNBO::BinaryDataImpl(), RNBO::topPatcherFactory());
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    for (const auto& [name, value] : settings)
    {
        auto* parameter = processor->getHostParameter (RNBO::patchParameterIndex (name));
        if (parameter == nullptr)
            throw std::invalid_argument ("no parameter named " + name);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));
    }
    return processor;
}
} // namespace

Measurement measureImpulseDecay (const Settings& settings, double sampleRate, double seed,
                                 double limitSeconds)
{
    auto processor = makeProcessor (settings, sampleRate, seed);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // A second of silence first: start-up events, the settings and their ramps all land before the impulse.
    for (int done = 0; done < static_cast<int> (sampleRate); done += blockSize)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        if (buffer.getMagnitude (0, blockSize) > 0.0f)
            throw std::runtime_error ("the plug-in sounds before the impulse");
    }

    // The floor follows the peak found so far (the output may rise well after the impulse), and the render
    // goes on until the output has stayed under it for at least 2 s and half the time it took to get there.
    // The plug-in delays its whole output by its latency; the time counts from the delayed impulse.
    const double floorRatio = std::pow (10.0, -90.0 / 20.0);
    const long latency = processor->getLatencySamples();
    double peak = 0.0;
    long peakAt = 0, lastLoud = -1, rendered = 0;
    const long limit = static_cast<long> (limitSeconds * sampleRate) + latency;
    for (bool first = true; rendered < limit; first = false)
    {
        buffer.clear();
        if (first)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        processor->processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const double x =
                std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)));
            if (!std::isfinite (x))
                throw std::runtime_error ("the output is not finite");
            if (x > peak)
            {
                peak = x;
                peakAt = rendered + i;
            }
            if (x > 0.0 && x >= peak * floorRatio)
                lastLoud = rendered + i;
        }
        rendered += blockSize;
        if (peak > 0.0 && rendered - lastLoud > std::max (static_cast<long> (2.0 * sampleRate), lastLoud / 2))
            break;
    }
    return {static_cast<double> (lastLoud + 1 - latency) / sampleRate, peak,
            static_cast<double> (peakAt - latency) / sampleRate, static_cast<double> (rendered) / sampleRate};
}

} // namespace twv_tail
