/*
 * Keeps the host-timing and debug-range counters that the audio thread writes and the editor
 * reads. prepared resets everything and sets the baseline for the speed average; processed then
 * counts each block and recomputes the ratio of audio time to wall time since that baseline.
 * DebugStatistics starts from empty ranges, so the first take sets both ends.
 */
#include "plugin/ProcessStatistics.h"

#include <algorithm>

namespace ZK
{

void BlockTiming::prepared (double rate, int hostBlock, std::int64_t nowMs) noexcept
{
    hostBlockSize.store (hostBlock);
    sampleRate.store (rate);
    lastProcessTime.store (nowMs);
    blockCount.store (0);
    averageSpeed.store (0.0f);
    // preparedAt and the sample sum are plain members because only the preparing and processing
    // threads touch them, never both at once.
    preparedAt = nowMs;
    samplesSincePreparation = 0.0;
}

void BlockTiming::processed (int numSamples, std::int64_t nowMs) noexcept
{
    lastProcessTime.store (nowMs, std::memory_order_relaxed);
    blockCount.fetch_add (1, std::memory_order_relaxed);
    samplesSincePreparation += numSamples;
    const double rate = sampleRate.load (std::memory_order_relaxed);
    // The guards skip a zero rate and blocks within the preparation's own millisecond, where the
    // division would fail. Example: 96000 samples at 48000 Hz over 1000 ms stores 2.0.
    if (rate > 0.0 && nowMs > preparedAt)
        averageSpeed.store (static_cast<float> (samplesSincePreparation * 1000.0 / rate /
                                                static_cast<double> (nowMs - preparedAt)),
                            std::memory_order_relaxed);
}

void DebugStatistics::reset() noexcept
{
    // INT_MAX and 0 are empty ranges: a first take of 512 samples gives both min and max 512.
    minBlockSize.store (INT_MAX);
    maxBlockSize.store (0);
    minChannels.store (INT_MAX);
    maxChannels.store (0);
    peak1.store (-100.0f);
    peak2.store (-100.0f);
}

void DebugStatistics::take (int blockSize, int channels) noexcept
{
    // One writer: plain read-modify-write of each value is enough.
    minBlockSize.store (std::min (minBlockSize.load (std::memory_order_relaxed), blockSize),
                        std::memory_order_relaxed);
    maxBlockSize.store (std::max (maxBlockSize.load (std::memory_order_relaxed), blockSize),
                        std::memory_order_relaxed);
    minChannels.store (std::min (minChannels.load (std::memory_order_relaxed), channels),
                       std::memory_order_relaxed);
    maxChannels.store (std::max (maxChannels.load (std::memory_order_relaxed), channels),
                       std::memory_order_relaxed);
}

} // namespace ZK
