#pragma once

// "ZUB", the binaural child: the generated part (RNBOSubpatcher_700) and the hand-written class built
// in its place (RNBOSubpatcher_ZUB). Three stereo pairs in, three binaural pairs out.
//
// Threads: as ChildPatcher.

#include "patch/objects/ListObjects.h"
#include "patch/ChildPatcher.h"

namespace RNBO
{

class RNBOSubpatcher_700 : public ChildPatcher
{
public:
    RNBOSubpatcher_700() noexcept : ChildPatcher ("ZUB", {6, 0, 6}) {}

    // Silent until the binaural child is built: fills "message_obj-15" with the source positions.
    void setupObjects() override {}

    MessageBox message_obj_15;
};

// Silent until the binaural child is built: its HRIR engine member joins here (constructed after the
// generated part, destroyed before it), with the HRIR set loading in prepare.
class RNBOSubpatcher_ZUB final : public RNBOSubpatcher_700
{
};

} // namespace RNBO
