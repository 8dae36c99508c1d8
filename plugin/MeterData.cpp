/*
 * RmsMeter cuts a pushed signal into consecutive fixed-length windows per channel and queues one
 * RMS value each time a channel's window fills. DrawData pairs two such meters (dry input, wet
 * work channels) with per-channel atomic peaks. The audio thread calls measureDry and measureWet,
 * which raise the peaks, push samples and set a changed flag. The message thread calls
 * takeIfChanged, which swaps the peaks back to 0 and drains the queues. A clear asked for from the
 * message thread is only a flag; the audio thread carries it out at its next push.
 */
#include "plugin/MeterData.h"

#include <cmath>

namespace ZK
{

void RmsMeter::prepare (float newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channelCount = static_cast<float> (numChannels);
    // The negated test also catches NaN; such a call returns before the window or queues are
    // touched.
    if (!(windowMs * sampleRate * channelCount > 0.0f))
        return;

    const int channels = std::min (static_cast<int> (channelCount), maxChannels);
    // For example, 40 ms at 48000 Hz gives 1920 samples per window, with any fraction truncated.
    const int windowSamples = static_cast<int> (windowMs * sampleRate / 1000.0f);
    if (window.getNumChannels() != channels || window.getNumSamples() != windowSamples)
        window.setSize (channels, windowSamples);
    window.clear();
    writePositions.fill (0);
    for (auto& queue : values)
        queue.dropQueued();
    clearRequested.store (false, std::memory_order_relaxed);
}

void RmsMeter::push (int channel, const juce::AudioBuffer<float>& source, int sourceChannel, int startSample,
                     int numSamples) noexcept
{
    const int windowSamples = window.getNumSamples();
    if (windowSamples == 0 || channel < 0 || channel >= window.getNumChannels())
        return;

    // The request is consumed here so that only the thread that writes the window ever clears it.
    if (clearRequested.exchange (false, std::memory_order_acquire))
    {
        window.clear();
        writePositions.fill (0);
    }

    auto& position = writePositions[(size_t)channel];
    for (int done = 0; done < numSamples;)
    {
        // For example, with a 1920-sample window at position 1900 and 100 new samples, the first
        // 20 complete the window and queue its RMS, and the other 80 start the next window.
        const int count = std::min (numSamples - done, windowSamples - position);
        window.copyFrom (channel, position, source, sourceChannel, startSample + done, count);
        position += count;
        done += count;
        if (position == windowSamples)
        {
            position = 0;
            values[(size_t)channel].push (windowRms (channel));
        }
    }
}

float RmsMeter::windowRms (int channel) const noexcept
{
    // A window not written since its last clear reads as 0 without being summed.
    if (window.hasBeenCleared())
        return 0.0f;
    const float* samples = window.getReadPointer (channel);
    double sum = 0.0;
    for (int i = 0; i < window.getNumSamples(); ++i)
        sum += static_cast<double> (samples[i] * samples[i]);
    return static_cast<float> (std::sqrt (sum / window.getNumSamples()));
}

void RmsMeter::takeValues (int channel, std::vector<float>& dest)
{
    if (channel >= 0 && channel < maxChannels)
        values[(size_t)channel].takeAll (dest);
}

void DrawData::prepare (double sampleRate)
{
    rmsDry.prepare (static_cast<float> (sampleRate), 2);
    rmsWet.prepare (static_cast<float> (sampleRate), 2);
}

void DrawData::raisePeak (std::atomic<float>& peak, const juce::AudioBuffer<float>& buffer, int channel,
                          int startSample, int numSamples) noexcept
{
    const float magnitude = buffer.getMagnitude (channel, startSample, numSamples);
    float old = peak.load (std::memory_order_relaxed);
    // Because of the floor, a peak reset to 0 by the editor is raised again by any slice, even a
    // silent one. That sets changed, so queued RMS values still reach the editor.
    float raised = std::max ({old, magnitude, peakFloor});
    // The editor may reset the peak meanwhile; retry so that its reset is never overwritten by a stale max.
    while (raised != old && !peak.compare_exchange_weak (old, raised, std::memory_order_relaxed))
        raised = std::max ({old, magnitude, peakFloor});
    if (raised != old)
        changed.store (true, std::memory_order_release);
}

void DrawData::measureDry (const juce::AudioBuffer<float>& host, int startSample, int numSamples) noexcept
{
    for (int ch = 0; ch < std::min (host.getNumChannels(), 2); ++ch)
    {
        raisePeak (peakDry[(size_t)ch], host, ch, startSample, numSamples);
        rmsDry.push (ch, host, ch, startSample, numSamples);
    }
}

void DrawData::measureWet (const juce::AudioBuffer<float>& work, int numChannels, int startSample,
                           int numSamples) noexcept
{
    // The bound against getNumChannels() - 2 keeps ch + 2 inside the work buffer.
    for (int ch = 0; ch < std::min ({numChannels, 2, work.getNumChannels() - 2}); ++ch)
    {
        raisePeak (peakWet[(size_t)ch], work, ch + 2, startSample, numSamples);
        rmsWet.push (ch, work, ch + 2, startSample, numSamples);
    }
}

void DrawData::clearWindows() noexcept
{
    rmsDry.requestClear();
    rmsWet.requestClear();
}

bool DrawData::takeIfChanged (DrawSnapshot& dest)
{
    if (!changed.exchange (false, std::memory_order_acquire))
        return false;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        // Reading and resetting in one exchange lets a concurrent raisePeak's compare-exchange see
        // the 0 and raise it afresh.
        dest.peakDry[ch] = peakDry[ch].exchange (0.0f, std::memory_order_relaxed);
        dest.peakWet[ch] = peakWet[ch].exchange (0.0f, std::memory_order_relaxed);
        dest.rmsDry[ch].clear();
        dest.rmsWet[ch].clear();
        rmsDry.takeValues ((int)ch, dest.rmsDry[ch]);
        rmsWet.takeValues ((int)ch, dest.rmsWet[ch]);
    }
    return true;
}

} // namespace ZK
