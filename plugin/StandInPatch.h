#pragma once

// STAND-IN until the generated top patcher arrives: the smallest patch the processor can run.
// Two inputs, four outputs: outputs 1 and 2 pass the inputs through, so the plug-in is audible
// end to end; outputs 3 and 4 (the wet signal the meters read) are silent. No parameters, no presets.
// Replace every use of this header with the top patcher's factory and its embedded description.

#include "platform/rnbo/RNBO.h"

#include <nlohmann/json.hpp>

namespace ZK::StandIn
{

RNBO::PatcherInterface* makePatcher();

// The patcher description the runtime adapter reads (channel counts, no parameters).
const nlohmann::json& description();

// The factory preset list: empty.
const nlohmann::json& presets();

} // namespace ZK::StandIn
