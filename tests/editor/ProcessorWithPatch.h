#pragma once

// The product's processor on the real patch, for tests of what the editor reads and writes in it.

#include "patch/TopPatcherFactory.h"
#include "patch/top/PatcherData.h"
#include "plugin/TWVAudioProcessor.h"

#include <gtest/gtest.h>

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

// The host parameter with that host name; a failure of the test and null when there is none.
inline juce::RangedAudioParameter* hostParameterNamed (TWVAudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (1024) == name)
            return dynamic_cast<juce::RangedAudioParameter*> (parameter);
    ADD_FAILURE() << "no host parameter " << name;
    return nullptr;
}

} // namespace twv_test
