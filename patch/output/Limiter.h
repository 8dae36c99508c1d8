#pragma once

// "LIM" inside OUT: the limiter's selectors around "lim", the look-ahead limiter.
//
// Threads: as TimedObject.

#include "patch/ChildPatcher.h"
#include "patch/output/LimiterInlets.h"

namespace RNBO
{

// "lim": the look-ahead limiter.
class Limiter : public TimedObject
{
public:
    using TimedObject::TimedObject;
    // Silent until the limiter is built: its look-ahead delay lines take their lengths here.
    void setupObjects() override {}
    // Silent until the limiter is built: its delay lines allocate here.
    void allocateBuffers() override {}
    void initializeMembers() override
    {
        muted = true;
        settings = LimiterSettings{};
    }

    bool muted = true;
    LimiterSettings settings;
};

// "LIM": the limiter's mode selectors around lim.
class LimiterStage : public TimedObject
{
public:
    using TimedObject::TimedObject;
    void initializeMembers() override { mode = LimiterModeState{}; }
    // The limiter's envelope coefficients follow the rate: a new rate re-applies its kept settings.
    void prepare (SampleRate rate, Index) override { settingsInlet.setSampleRate (rate); }

    LimiterModeState mode;
    Limiter lim{owner};
    // The settings list reaches both: the mode inlet first, then lim's settings.
    LimiterModeInlet modeInlet{mode, lim.muted};
    LimiterSettingsInlet settingsInlet{lim.settings};
};

} // namespace RNBO
