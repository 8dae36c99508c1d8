#pragma once

// The smallest patch a processor can run, for tests of the processor's own behaviour: two inputs, four
// outputs; outputs 1 and 2 pass the inputs through, outputs 3 and 4 (the wet signal the meters read)
// are silent. No parameters, no presets.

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
