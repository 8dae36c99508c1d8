#pragma once

#include "platform/rnbo/RNBO_PatcherInterface.h"

namespace RNBO
{

// Start-up object (loadbang, loadmess): at initialisation its patcher schedules one clock event for it at
// the patcher's current time; on delivery (or a "startupbang" bang) the owner sends its bang or message.
// Threads: schedule on the thread that initialises the patch; matches on the audio thread.
class StartupEvent
{
public:
    explicit StartupEvent (ClockId eventId) noexcept : id (eventId) {}

    void schedule (EngineInterface& engine, EventTarget* target, MillisecondTime time) const
    {
        engine.scheduleClockEvent (target, id, time);
    }
    bool matches (ClockId eventId) const noexcept { return eventId == id; }

private:
    ClockId id;
};

// Periodic clock: switching on cancels its pending events and schedules one at the current time; each
// delivery runs the owner's action, after which `delivered` schedules the next one an interval later.
// Switching off only cancels. Threads: the audio thread.
class PeriodicClock
{
public:
    PeriodicClock (ClockId eventId, MillisecondTime intervalMs) noexcept : id (eventId), interval (intervalMs)
    {
    }

    void setOn (bool on, EngineInterface& engine, EventTarget* target, MillisecondTime now)
    {
        running = on;
        engine.flushClockEvents (target, id, false);
        if (on)
            engine.scheduleClockEvent (target, id, now);
    }

    bool matches (ClockId eventId) const noexcept { return eventId == id; }

    // Call after the action of a delivered event: re-arms while the clock is on.
    void delivered (EngineInterface& engine, EventTarget* target, MillisecondTime now)
    {
        if (running)
            engine.scheduleClockEvent (target, id, now + interval);
    }

    bool isOn() const noexcept { return running; }
    ClockId eventId() const noexcept { return id; }

private:
    ClockId id;
    MillisecondTime interval;
    bool running = false;
};

} // namespace RNBO
