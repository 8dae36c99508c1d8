#pragma once

// An engine for patch-object tests: a settable clock, every other service does nothing. Tests that
// watch a service derive and override just that one.

#include "platform/rnbo/RNBO.h"

namespace RNBO::test
{

class QuietEngine : public EngineInterface
{
public:
    MillisecondTime now = 0.0;

    MillisecondTime getCurrentTime() override { return now; }
    void scheduleClockEvent (EventTarget*, ClockId, MillisecondTime) override {}
    void scheduleClockEventWithValue (EventTarget*, ClockId, MillisecondTime, ParameterValue) override {}
    void flushClockEvents (EventTarget*, ClockId, bool) override {}
    void flushClockEventsWithValue (EventTarget*, ClockId, ParameterValue, bool) override {}
    void scheduleParameterBang (ParameterIndex, MillisecondTime) override {}
    void notifyParameterValueChanged (ParameterIndex, ParameterValue, bool) override {}
    void presetTouched() override {}
    void sendDataRefUpdated (DataRefIndex) override {}
    void sendOutlet (EngineLink*, OutletIndex, ParameterValue, SampleIndex) override {}
    void sendNumMessage (MessageTag, MessageTag, ParameterValue, MillisecondTime) override {}
    void sendListMessage (MessageTag, MessageTag, const list&, MillisecondTime) override {}
    void sendBangMessage (MessageTag, MessageTag, MillisecondTime) override {}
};

} // namespace RNBO::test
