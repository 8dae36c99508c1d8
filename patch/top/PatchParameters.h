#pragma once

// The top patch's parameters: the table (generated from the patcher description, so the two agree)
// and the pure operations the runtime, the host-parameter factory and the controller map call.
// Nothing here holds state: any thread may call it at any time.

#include "platform/rnbo/RNBO_ParameterInfo.h"
#include "platform/rnbo/RNBO_Types.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace RNBO
{

// One row of the table. `steps` is 0 for continuous parameters, else the number of distinct values.
struct PatchParameter
{
    std::string_view name; // also the parameter id and the preset key
    std::string_view displayName;
    std::string_view unit;
    ParameterValue min;
    ParameterValue max;
    ParameterValue initialValue;
    ParameterValue exponent;
    int steps;
    const char* const* enumValues; // `steps` texts, or nullptr
};

} // namespace RNBO

#include "patch/top/PatchParameterTable.inc"

namespace RNBO
{

// The row of a patch parameter, or nullptr when the index is not one of the table's.
const PatchParameter* findPatchParameter (ParameterIndex index) noexcept;

// The index of the parameter with this name (case-sensitive), or INVALID_INDEX.
ParameterIndex patchParameterIndex (std::string_view name) noexcept;

// Clamps to the range; stepped parameters (and the one-step Bypass switch) also round to a whole value.
ParameterValue constrainParameter (const PatchParameter& p, ParameterValue value) noexcept;

// Value -> [0, 1], snapped to the parameter's steps and shaped by its exponent.
ParameterValue toNormalised (const PatchParameter& p, ParameterValue value) noexcept;

// [0, 1] -> value; the argument is clamped to [0, 1] first.
ParameterValue fromNormalised (const PatchParameter& p, ParameterValue normalised) noexcept;

// By index, as the top patcher answers for its own parameters. An index outside the table is no
// parameter of the top patcher: constrain and toNormalised return the value unchanged,
// fromNormalised returns the clamped argument.
ParameterValue constrainPatchParameter (ParameterIndex index, ParameterValue value) noexcept;
ParameterValue toNormalisedPatchParameter (ParameterIndex index, ParameterValue value) noexcept;
ParameterValue fromNormalisedPatchParameter (ParameterIndex index, ParameterValue normalised) noexcept;

// Fills every field of the record; the enumeration field only for enumerated parameters, so for the
// others it stays as the caller set it. An index outside the table leaves the record untouched.
// May allocate (the record's texts).
void fillParameterInfo (ParameterIndex index, ParameterInfo& info);

} // namespace RNBO
