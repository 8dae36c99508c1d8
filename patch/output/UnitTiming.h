#pragma once

// What every unit of the output section keeps of its prepare: the rate and the maximum block size its
// work buffers are sized for. OUT prepares its units on the first prepare and whenever its rate or block
// size changed (or the caller forced it); the buffers grow with the block size and never shrink.
//
// Threads: the preparing thread. May allocate.

#include "patch/SignalBuffer.h"
#include "patch/objects/ProcessSpec.h"

#include <initializer_list>

namespace RNBO
{

struct UnitTiming
{
    double rate = 44100.0;
    Index maxBlock = 0;
    bool prepared = false;

    // Sizes the buffers; returns whether the rate differs from the one before (44100 before the first
    // prepare).
    bool prepare (double newRate, Index newMaxBlock, std::initializer_list<SignalBuffer*> buffers)
    {
        if (newMaxBlock > maxBlock || !prepared)
            for (auto* b : buffers)
                b->resize (newMaxBlock);
        const bool rateChanged = !(newRate == rate);
        rate = newRate;
        maxBlock = newMaxBlock > maxBlock ? newMaxBlock : maxBlock;
        prepared = true;
        return rateChanged;
    }

    // What the unit's signal objects are prepared for.
    ProcessSpec spec() const noexcept { return {rate, static_cast<int> (maxBlock)}; }
};

} // namespace RNBO
