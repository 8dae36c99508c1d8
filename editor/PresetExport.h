#pragma once

#include "platform/rnbo/RNBO.h"

#include <juce_core/juce_core.h>

namespace ZK
{

// Every patch parameter under its patch name, in index order, as {"value": current value}: the patch's
// own preset form, which the user may export to a file. The values are a save through `side`, so the last
// changes are in whether or not a block has taken them yet (a host with its audio stopped runs none).
// Message thread.
juce::var presetExportObject (RNBO::ParameterEventInterface& side);

// Writes the export to `file`, replacing it only once the whole text is written. False when it could not.
bool writePresetExportFile (RNBO::ParameterEventInterface& side, const juce::File& file);

} // namespace ZK
