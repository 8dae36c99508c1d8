#pragma once

// "p_obj-145": keeps the sum from the "version" inport and its integer part (no signals).
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"

#include <cmath>

namespace RNBO
{

class VersionReceiver : public ChildPatcher
{
public:
    explicit VersionReceiver (const char* name) noexcept : ChildPatcher (name, {0, 0, 0}) {}

    // Returns true when the integer part matches 2 or 1 (its outlet then re-times the parent).
    bool receive (double x) noexcept
    {
        received = x;
        integerPart = std::trunc (x);
        return integerPart == 2.0 || integerPart == 1.0;
    }
    double received = 0.0;
    double integerPart = 0.0;

protected:
    void initializeMembers() override { received = integerPart = 0.0; }
};

} // namespace RNBO
