#pragma once

#include "patch/top/DryDelay.h"

namespace ZK
{

// The patch's own latency in samples at sample rate R and host block size B: the delay of its wet path,
// which the patch also gives its dry pair. Any thread.
inline int computeLatencySamples (double sampleRate, int hostBlockSize) noexcept
{
    return RNBO::wetPathLatencySamples (sampleRate, hostBlockSize);
}

} // namespace ZK
