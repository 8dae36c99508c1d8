#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

namespace ZK
{

// How the host drives the processor: the last preparation and when blocks last came. The editor reads
// these on the message thread (to show them, and to tell that the host stopped calling) while the
// audio thread writes them.
// Threads: prepared on the host's calling thread, processed on the audio thread (never both at once);
// the atomics are read anywhere.
class BlockTiming
{
public:
    std::atomic<int> hostBlockSize{0};
    std::atomic<double> sampleRate{0.0};
    // Wall-clock milliseconds since the epoch of the last prepared or processed block.
    std::atomic<std::int64_t> lastProcessTime{0};
    std::atomic<int> blockCount{0};
    // Audio time processed over wall time elapsed since the preparation: 1 in real time, more when
    // the host renders offline.
    std::atomic<float> averageSpeed{0.0f};

    void prepared (double rate, int hostBlock, std::int64_t nowMs) noexcept;
    void processed (int numSamples, std::int64_t nowMs) noexcept;

private:
    std::int64_t preparedAt = 0;
    double samplesSincePreparation = 0.0;
};

// Ranges of host block sizes and channel counts, kept while logging is on, for the editor's debug row.
// The two peaks are reset here and by the editor (which prints them); the audio path does not raise them.
// Threads: take on the audio thread; reset on the host's calling thread; the editor reads and resets peaks.
class DebugStatistics
{
public:
    std::atomic<int> minBlockSize{INT_MAX}, maxBlockSize{0};
    std::atomic<int> minChannels{INT_MAX}, maxChannels{0};
    std::atomic<float> peak1{-100.0f}, peak2{-100.0f};

    void reset() noexcept;
    void take (int blockSize, int channels) noexcept;
};

} // namespace ZK
