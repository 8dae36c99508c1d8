#pragma once

// "Blur~": the top-level allpass diffuser after "Damp~[1]", a stereo pair in and out.
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"

namespace RNBO
{

class Blur : public ChildPatcher
{
public:
    explicit Blur (const char* name) noexcept : ChildPatcher (name, {2, 0, 2}) {}
    // Silent until the blur diffuser is built: its sixteen allpass lines take their lengths here.
    void prepareLines() override {}
    // Silent until the blur diffuser is built: its lines allocate here.
    void allocateBuffers() override {}
    // Silent until the blur diffuser is built.
};

} // namespace RNBO
