#pragma once

// The prepare rule that every unit of the output section keeps: work buffers grow with the maximum block
// size and never shrink; rate and size are taken when they changed; the unit's objects are set up again
// (filter histories, delay lines) on the first prepare, after a change of rate or size, or when the
// caller forces it.
//
// Threads: the preparing thread. May allocate.

#include "patch/SignalBuffer.h"

#include <initializer_list>

namespace RNBO
{

struct UnitTiming
{
    double rate = 44100.0;
    Index maxBlock = 0;
    bool prepared = false;

    // Returns whether the unit's objects must be set up again; rateChanged tells whether the rate moved.
    bool prepare (double newRate, Index newMaxBlock, bool force, std::initializer_list<SignalBuffer*> buffers,
                  bool* rateChanged = nullptr)
    {
        if (newMaxBlock > maxBlock || !prepared)
            for (auto* b : buffers)
                b->resize (newMaxBlock);
        const bool newRateValue = !(newRate == rate);
        const bool changed = newRateValue || newMaxBlock != maxBlock;
        rate = newRate;
        maxBlock = newMaxBlock;
        const bool setUp = !prepared || changed || force;
        prepared = true;
        if (rateChanged != nullptr)
            *rateChanged = newRateValue;
        return setUp;
    }
};

} // namespace RNBO
