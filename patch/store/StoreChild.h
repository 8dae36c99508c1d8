#pragma once

// Shared shape of the list stores and iteration objects: children with no audio and no preset state, that
// only keep time and pass lists on. They are children like any other (ChildPatcher); this adds what
// their tests and owners read of their time keeping.
//
// Threads: initialize and prepareToProcess on the preparing thread; messages, selections, lists and
// process on the thread on which the engine processes the patch. No locks.

#include "patch/ChildPatcher.h"

#include <cstdint>

namespace RNBO
{

class StoreChild : public ChildPatcher
{
public:
    explicit StoreChild (const char* patchName) noexcept : ChildPatcher (patchName, {0, 0, 0}) {}

    int sampleOffset() const noexcept { return clock.sampleOffset; }
};

} // namespace RNBO
