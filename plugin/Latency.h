#pragma once

#include "plugin/BlockSizeAdapter.h"
#include "patch/top/DryDelay.h"

namespace ZK
{

// The patch's own latency in samples at sample rate R for a host prepared at block size B, which the
// patch also gives its dry pair. Any thread.
//
// A power-of-two B is the patch's block size: the wet path takes the HRIR engine's floor(B/2) (0 for
// B = 1) plus the rest of the patch's delay. Any other B runs the patch at the next power of two N
// behind the block adapter, and keeps the figure round(B/2 + ...) these hosts have always been told,
// so their sound stays as it was; the wet path there comes (N - B)/2 samples after the dry pair.
inline int computeLatencySamples (double sampleRate, int hostBlockSize) noexcept
{
    if (nextPowerOfTwoBlock (hostBlockSize) == hostBlockSize)
        return RNBO::wetPathLatencySamples (sampleRate, 0) + hostBlockSize / 2;
    return RNBO::wetPathLatencySamples (sampleRate, hostBlockSize);
}

} // namespace ZK
