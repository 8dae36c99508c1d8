#pragma once

// Description of one patch parameter, filled by the patcher's getParameterInfo. Plain data.

#include "platform/rnbo/RNBO_Types.h"

#include <string>

namespace RNBO
{

enum ParameterType : std::int32_t
{
    ParameterTypeNumber = 0,
    ParameterTypeBang = 1,
    ParameterTypeList = 2,
    ParameterTypeSignal = 3,
};

enum IOType : std::int32_t
{
    IOTypeInput = 0,
    IOTypeOutput = 1,
    IOTypeUndefined = 2,
};

struct ParameterInfo
{
    ParameterType type = ParameterTypeNumber;
    IOType ioType = IOTypeUndefined;
    ParameterValue min = 0.0;
    ParameterValue max = 1.0;
    ParameterValue initialValue = 0.0;
    ParameterValue exponent = 1.0;
    int steps = 0; // 0 = continuous, else the number of distinct values
    bool debug = false;
    bool saveable = true;
    bool transmittable = true;
    bool initialized = true;
    bool visible = true;
    const char* const* enumValues = nullptr; // `steps` texts, or none
    std::string displayName;
    std::string unit;
    Index signalIndex = INVALID_SIGNAL_INDEX;
};

} // namespace RNBO
