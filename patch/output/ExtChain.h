#pragma once

// "EXT" inside OUT: the delay and blur chain with its contour crossfade ramp.
//
// Threads: as TimedObject.

#include "patch/ChildPatcher.h"
#include "patch/objects/ListObjects.h"
#include "patch/objects/SegmentRamp.h"

#include <span>

namespace RNBO
{

class ExtChain : public TimedObject, public ListReceiver
{
public:
    explicit ExtChain (ChildPatcher& owner) : TimedObject (owner) { keptList.reserve (typicalLength); }

    // The crossfade ramp's list inlet.
    void scheduleRamp (std::span<const double> values) noexcept { crossfade.scheduleRamp (values, clock); }
    // Silent until the EXT chain is built: elements 0 to 7 become its switch, blur, range and delay
    // settings; the list is kept.
    void receiveList (const list& values) override { keptList = values; }
    // Silent until the EXT chain is built: its delays seed their random generators, then its Blur~ lines
    // seed and take their lengths here.
    void setupObjects() override {}
    void initializeMembers() override
    {
        contour = 0.0;
        keptList.clear();
    }

    double contour = 0.0;
    SegmentRamp crossfade;
    list keptList;
};

} // namespace RNBO
