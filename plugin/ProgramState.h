#pragma once

#include "platform/rnbo/RNBO_PatcherState.h"

#include <juce_core/juce_core.h>

namespace ZK
{

// Turns a program's values ({host name: number}) into a full patch state on top of the default preset:
// every host-visible parameter that the program names with a floating-point number takes that number;
// everything else (unnamed or integer-valued parameters, diagnostic parameters, the children's states)
// comes from the default preset. Message thread (it allocates).
void programValuesToPatcherState (const RNBO::PatcherState& defaultPreset, const juce::var& values,
                                  RNBO::PatcherState& state);

} // namespace ZK
