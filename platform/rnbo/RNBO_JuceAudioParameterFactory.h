#pragma once

// Makes the host parameters of the JUCE adapter, one per patch parameter (or none for one it declines).
// Message thread (the adapter's constructor). Copyable, so a derived factory can keep what it recorded.

#include "platform/rnbo/RNBO.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <nlohmann/json.hpp>

namespace RNBO
{

class JuceAudioParameterFactory
{
public:
    virtual ~JuceAudioParameterFactory() = default;

    // Returns a new host parameter (the caller owns it) or nullptr to give this patch parameter none.
    // The default makes one for every visible, non-debug parameter: enumerated when the info has labels
    // and steps, continuous otherwise. `versionHint` becomes the parameter id's version hint; `meta` is the
    // parameter's "meta" from the patcher description (null when it has none).
    virtual juce::RangedAudioParameter* createParameter (CoreObject& core, ParameterIndex index,
                                                         const ParameterInfo& info, int versionHint,
                                                         const nlohmann::json& meta);
    // A float parameter over min..max with one step per label; the labels are its texts.
    virtual juce::RangedAudioParameter* createEnumParameter (CoreObject& core, ParameterIndex index,
                                                             const ParameterInfo& info, int versionHint,
                                                             const nlohmann::json& meta);
    // A float parameter over min..max, skewed by the exponent, stepped when the info has steps.
    virtual juce::RangedAudioParameter* createFloatParameter (CoreObject& core, ParameterIndex index,
                                                              const ParameterInfo& info, int versionHint,
                                                              const nlohmann::json& meta);
};

} // namespace RNBO
