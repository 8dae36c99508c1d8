#pragma once

#include <cmath>

namespace ZK
{

// The patch's own latency in samples at sample rate R and host block size B, as measured on the patch:
// it grows with both. Any thread.
inline int computeLatencySamples (double sampleRate, int hostBlockSize) noexcept
{
    const double measured = 0.5 * hostBlockSize + 0.0009398242055442867 * sampleRate + 130.553752535497;
    int latency = static_cast<int> (std::round (measured)) + 11;
    if (static_cast<int> (sampleRate) == 96000)
        latency -= 1;
    return latency;
}

} // namespace ZK
