#pragma once

// "p_obj-71" inside OUT: low cut, high cut and mid peak.
//
// Threads: as TimedObject.

#include "patch/ChildPatcher.h"
#include "patch/PatchSupport.h"
#include "patch/objects/ListObjects.h"

namespace RNBO
{

class ToneSection : public TimedObject
{
public:
    explicit ToneSection (ChildPatcher& owner) : TimedObject (owner) { toneList.reserve (typicalLength); }

    // Silent until the tone section is built: each filter recomputes its coefficients here.
    void setLowcutFrequency (double f) noexcept { lowcut = f; }
    void setHighcutFrequency (double f) noexcept { highcut = f; }
    void setMidFrequency (double f) noexcept { midFrequency = f; }
    void setMidGain (double dB) noexcept
    {
        midGainDb = dB;
        midGain = dbToGain (dB);
    }

    void setupObjects() override { toneListBox.set (list{20.0, 20000.0, 2550.0, 0.0}); }
    void initializeMembers() override { toneList.clear(); }

    MessageBox toneListBox;
    list toneList;
    double midGainDb = 0.0, midGain = 0.0;
    double midFrequency = 0.0, highcut = 0.0, lowcut = 0.0;
};

} // namespace RNBO
