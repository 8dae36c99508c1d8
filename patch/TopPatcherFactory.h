#pragma once

#include "platform/rnbo/RNBO_PatcherInterface.h"
#include "platform/rnbo/RNBO_Types.h"

// The factory through which a runtime that asks for one creates the patch. The JUCE adapter builds the
// top patcher directly; this is the same object behind a plain function pointer.
namespace RNBO
{

// The patch's top patcher.
template <class ENGINE> class rnbomatic;

// Allocates and constructs a top patcher (rnbomatic<EXTERNALENGINE>), owned by the caller and deleted
// through PatcherInterface. If the constructor throws, the memory is freed and the exception passes
// on. Defined beside the top patcher. May allocate: never call from the audio thread.
PatcherInterface* makeTopPatcher();

inline PatcherFactoryFunctionPtr topPatcherFactory() noexcept
{
    return &makeTopPatcher;
}

} // namespace RNBO
