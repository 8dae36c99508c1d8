#pragma once

// The six fade switches after the binaural child: one signal in, one out, faded by a 0/1 target.
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"

namespace RNBO
{

class FadeSwitch : public ChildPatcher
{
public:
    explicit FadeSwitch (const char* name) noexcept : ChildPatcher (name, {1, 0, 1}) {}

    // The target that process reads and its stored copy (0 or 1).
    void setTarget (double v) noexcept
    {
        target = v;
        storedTarget = v;
    }
    double target = 0.0;
    double storedTarget = 0.0;

protected:
    void initializeMembers() override { target = storedTarget = 0.0; }
    // Silent until the fade switches are built.
};

} // namespace RNBO
