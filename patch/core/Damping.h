#pragma once

// "Damp~[1]", "Damp~": one-pole low-passes on the pre-delayed pair, the cutoff as third input.
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"

namespace RNBO
{

class Damping : public ChildPatcher
{
public:
    enum In : Index
    {
        Left,
        Right,
        Cutoff,
        inCount
    };

    explicit Damping (const char* name) noexcept : ChildPatcher (name, {2, 1, 2}) {}
    // Silent until the damping filters are built.
};

} // namespace RNBO
