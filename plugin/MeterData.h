#pragma once

#include "plugin/NewestValues.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace ZK
{

// RMS of consecutive windows of a signal, one value per completed window and channel, queued for the
// editor. Values that the editor does not take in time are dropped oldest first.
//
// Threads: prepare on the host's calling thread while no push runs; push on the audio thread (never
// allocates); takeValues on the message thread; requestClear on any thread.
class RmsMeter
{
public:
    static constexpr int maxChannels = 2;
    // About five seconds of 40 ms windows: more than the editor ever leaves waiting while it runs.
    static constexpr std::size_t maxQueuedValues = 128;

    explicit RmsMeter (float windowMilliseconds) noexcept : windowMs (windowMilliseconds) {}

    // Sizes the window for the rate and empties it and every queue. A meter without a positive rate,
    // window and channel count stays unusable (push does nothing). May allocate.
    void prepare (float newSampleRate, int numChannels);

    void push (int channel, const juce::AudioBuffer<float>& source, int sourceChannel, int startSample,
               int numSamples) noexcept;

    // The window restarts from silence at the next push.
    void requestClear() noexcept { clearRequested.store (true, std::memory_order_release); }

    // Appends the channel's queued values to dest, oldest first, and empties its queue. May allocate.
    void takeValues (int channel, std::vector<float>& dest);

private:
    float windowRms (int channel) const noexcept;

    float sampleRate = 0.0f;
    float windowMs;
    float channelCount = static_cast<float> (maxChannels);
    std::array<int, maxChannels> writePositions{};
    juce::AudioBuffer<float> window;
    std::array<NewestValues<float, maxQueuedValues>, maxChannels> values;
    std::atomic<bool> clearRequested{false};
};

// What the editor draws: per channel the peak since it last looked and the RMS windows completed since,
// of the input (dry) and of the reverb before its final stage (wet).
struct DrawSnapshot
{
    std::array<float, 2> peakDry{}, peakWet{};
    std::array<std::vector<float>, 2> rmsDry, rmsWet;
};

// Meter data of the processor. Peaks are held until the editor takes them; RMS values are queued.
//
// Threads: prepare on the host's calling thread outside processing; measure* on the audio thread (lock-free,
// no allocation); takeIfChanged and clearWindows on the message thread.
class DrawData
{
public:
    static constexpr float windowMs = 40.0f;
    static constexpr float peakFloor = 1.0e-9f;

    // May allocate.
    void prepare (double sampleRate);

    // Host input channels 0 and 1 (as far as present), before the patch runs.
    void measureDry (const juce::AudioBuffer<float>& host, int startSample, int numSamples) noexcept;
    // Work channels 2 and 3 (the patch's wet outputs) as meter channels 0 and 1, after the patch ran;
    // numChannels is how many host channels there are to show.
    void measureWet (const juce::AudioBuffer<float>& work, int numChannels, int startSample,
                     int numSamples) noexcept;

    // Called when an editor opens: the RMS windows restart from silence.
    void clearWindows() noexcept;

    // When a peak changed since the last call: fills dest with the peaks and every queued RMS value,
    // resets the peaks to 0, empties the queues and returns true. Otherwise returns false and changes
    // nothing. May allocate.
    bool takeIfChanged (DrawSnapshot& dest);

private:
    void raisePeak (std::atomic<float>& peak, const juce::AudioBuffer<float>& buffer, int channel,
                    int startSample, int numSamples) noexcept;

    std::array<std::atomic<float>, 2> peakDry{}, peakWet{};
    std::atomic<bool> changed{false};
    RmsMeter rmsDry{windowMs};
    RmsMeter rmsWet{windowMs};
};

} // namespace ZK
