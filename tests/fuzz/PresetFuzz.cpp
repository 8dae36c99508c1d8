// Fuzz target: a patch preset as JSON text (the "rnbo" member of a host state block, a program's base)
// into the started patch. Text that is not a preset is refused with PatcherStateError and loads nothing.

#include "FuzzPatch.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    RNBO::PatcherState state;
    try
    {
        state = RNBO::presetToPatcherState (std::string (reinterpret_cast<const char*> (data), size));
    }
    catch (const RNBO::PatcherStateError&)
    {
        return 0;
    }
    // What was read writes back as a preset that reads as the same state.
    if (!(RNBO::presetToPatcherState (RNBO::patcherStateToJSONText (state)) == state))
        std::abort();
    twvfuzz::loadOrKeep (state);
    return 0;
}
