#pragma once

// The product's processor on the real patch, for tests of what the editor reads and writes in it.

#include "patch/TopPatcherFactory.h"
#include "patch/top/PatcherData.h"
#include "plugin/TWVAudioProcessor.h"

#include <memory>

namespace twv_test
{

inline std::unique_ptr<TWVAudioProcessor> makePatchProcessor()
{
    return std::make_unique<TWVAudioProcessor> (RNBO::patcherDescription(), RNBO::patcherPresets(),
                                                RNBO::BinaryDataImpl(), RNBO::topPatcherFactory());
}

// Host name and host index of the first host parameters.
inline juce::String hostName (TWVAudioProcessor& p, int index)
{
    return p.getParameters()[index]->getName (1024);
}

} // namespace twv_test
