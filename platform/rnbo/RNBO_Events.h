#pragma once

// Events that the runtime hands to an EventHandler, and the handler interface itself.

#include "platform/rnbo/RNBO_Types.h"

#include <cstdint>

namespace RNBO
{

class ParameterEventInterface;

// A parameter's value changed inside the patch (value in the patch's own units).
class ParameterEvent
{
public:
    ParameterEvent() = default;
    ParameterEvent (ParameterIndex index, MillisecondTime time, ParameterValue value) noexcept
        : index (index), time (time), value (value)
    {
    }
    ParameterIndex getIndex() const noexcept { return index; }
    ParameterValue getValue() const noexcept { return value; }
    // The place, in the one order of acts on parameters (RNBO_Engine.h), of the latest act the patch had
    // applied to this parameter when it made the notice (0: none). Below a side's newest change of the
    // parameter (ParameterEventInterface::newestChange) means the notice is older than that change.
    std::uint64_t getAct() const noexcept { return act; }

private:
    friend class Engine;
    ParameterIndex index = INVALID_INDEX;
    MillisecondTime time = 0;
    ParameterValue value = 0;
    std::uint64_t act = 0;
};

// A message that the patch sent out (through an outport or an outlet).
class MessageEvent
{
public:
    enum class Type : int
    {
        Number = 0,
        List = 1, // lists leave the audio thread without their elements
        Bang = 2,
    };
    MessageEvent() = default;
    MessageEvent (MessageTag tag, MessageTag objectId, MillisecondTime time, Type type,
                  double number) noexcept
        : tag (tag), objectId (objectId), time (time), type (type), number (number)
    {
    }
    MessageTag getTag() const noexcept { return tag; }
    Type getType() const noexcept { return type; }
    double getNumValue() const noexcept { return number; }

private:
    MessageTag tag = 0;
    MessageTag objectId = 0;
    MillisecondTime time = 0;
    Type type = Type::Bang;
    double number = 0;
};

// Preset life cycle as seen by handlers.
class PresetEvent
{
public:
    enum Type : int
    {
        Touched = 2,      // a parameter changed outside a preset load
        SettingBegin = 3, // a preset starts being applied
        SettingEnd = 4,   // the preset has been applied
    };
    PresetEvent() = default;
    PresetEvent (Type type, MillisecondTime time) noexcept : type (type), time (time) {}
    Type getType() const noexcept { return type; }

private:
    Type type = Touched;
    MillisecondTime time = 0;
};

// Receives what the patch reports. eventsPending is called by ParameterEventInterface::pollEvents on the
// polling thread (never the audio thread, never while the patch is held): the handler drains
// (ParameterEventInterface::drainEvents) there or on a thread of its choice. The drain delivers the
// other callbacks one event at a time, in queue order.
class EventHandler
{
public:
    virtual ~EventHandler() = default;
    virtual void eventsPending() {}
    virtual void parameterEventArrived (const ParameterEvent&) {}
    virtual void messageEventArrived (const MessageEvent&) {}
    virtual void presetEventArrived (const PresetEvent&) {}
};

} // namespace RNBO
