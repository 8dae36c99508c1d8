#pragma once

// The started top patcher the patch-state fuzz targets load states into: made once per process, before
// the first input (making one costs far more than a run), prepared and run for a block so that loads
// meet a live patch. Included by exactly one source of each target.

#include "patch/TopPatcherFactory.h"
#include "platform/rnbo/RNBO.h"

#include <array>
#include <cstdlib>

namespace twvfuzz
{
inline RNBO::CoreObject& startedPatch()
{
    static RNBO::CoreObject* core = []
    {
        auto* c = new RNBO::CoreObject (RNBO::makeTopPatcher);
        c->prepareToProcess (48000, 64);
        std::array<float, 64> in{}, outL{}, outR{};
        const float* inputs[] = {in.data(), in.data()};
        float* outputs[] = {outL.data(), outR.data()};
        c->process (inputs, 2, outputs, 2, 64);
        return c;
    }();
    return *core;
}

// Loads a state; when the patch refuses it (throws), what the patch saves must be what it saved before.
inline void loadOrKeep (const RNBO::PatcherState& state)
{
    auto& core = startedPatch();
    const auto before = core.savePresetState();
    try
    {
        core.loadPresetState (state);
    }
    catch (const std::exception&)
    {
        if (!(*core.savePresetState() == *before))
            std::abort(); // refused, and still changed
    }
}
} // namespace twvfuzz

// Makes the patch before the first input, so that no input is timed with it.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    twvfuzz::startedPatch();
    return 0;
}
