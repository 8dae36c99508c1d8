#pragma once

// "p_obj-73", "p_obj-65", "p_obj-47": switched cross-feed delay units, a stereo pair in and out, with
// their inner delay network "p_obj-9".
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"
#include "patch/objects/ListObjects.h"

#include <array>
#include <initializer_list>

namespace RNBO
{

class DelayUnit : public ChildPatcher, public ListReceiver
{
public:
    enum In : Index
    {
        Left,
        Right,
        inCount
    };

    // "p_obj-9": the unit's inner delay network.
    class DelayNetwork : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        // Silent until the delay units are built: the inner lines take their lengths here.
        void setupObjects() override {}
        // Silent until the delay units are built: the inner lines allocate here.
        void allocateBuffers() override {}
        void initializeMembers() override
        {
            delaySettings = {};
            muted = 0.0;
        }
        std::array<double, 3> delaySettings{};
        double muted = 0.0;
    };

    // startList: what the unit's message box holds after set-up.
    DelayUnit (const char* name, std::initializer_list<double> startList)
        : ChildPatcher (name, {2, 0, 2}), startValues (startList)
    {
        keptList.reserve (typicalLength);
    }

    // D-Crosstalk_debug: 1 skips the inner network ("BYPASS"), 0 enables it.
    void setCrosstalkToggle (double v) noexcept
    {
        toggleValue = v;
        toggleState = v != 0.0 ? 1 : 0;
        toggleStateValue = toggleState;
        p_obj_9.muted = toggleState;
    }

    // The list inlet: head before the split point switches the unit, the tail's first three values are
    // the inner network's delay settings.
    void receiveList (const list& values) override
    {
        keptList = values;
        const Index split = splitPoint < 0.0 ? 0 : static_cast<Index> (splitPoint);
        const Index head = split < values.size() ? split : values.size();
        for (Index i = 0; i < 3 && head + i < values.size(); ++i)
            p_obj_9.delaySettings[i] = values[head + i];
        onOff = (head > 0 && values[0] != 0.0) ? 1 : 0;
    }

    void setupObjects() override { message_obj_3.set (startValues); }

    MessageBox message_obj_3;
    DelayNetwork p_obj_9{*this};
    double toggleValue = 0.0;
    int toggleState = 0;
    double toggleStateValue = 0.0;
    list keptList;
    int onOff = 0;
    double splitPoint = 1.0;

protected:
    void initializeMembers() override
    {
        toggleValue = toggleStateValue = 0.0;
        toggleState = onOff = 0;
        splitPoint = 1.0;
        keptList.clear();
    }
    // Silent until the delay units are built.

private:
    list startValues;
};

} // namespace RNBO
