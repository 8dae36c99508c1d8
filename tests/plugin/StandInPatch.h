#pragma once

// The smallest patch a processor can run, for tests of the processor's own behaviour: two inputs, four
// outputs; outputs 1 and 2 pass the inputs through, outputs 3 and 4 (the wet signal the meters read)
// are silent. No parameters, no presets.

#include "platform/rnbo/RNBO.h"

#include <nlohmann/json.hpp>

namespace ZK::StandIn
{

// Two inputs, four outputs, no parameters and no presets: what the processor's test patches share.
// Each derives and writes only its process.
class ParameterlessPatcher : public RNBO::PatcherInterfaceImpl
{
public:
    void initialize() override {}
    void prepareToProcess (RNBO::SampleRate, RNBO::Index, bool) override {}
    RNBO::Index getNumInputChannels() override { return 2; }
    RNBO::Index getNumOutputChannels() override { return 4; }
    RNBO::ParameterIndex getNumParameters() override { return 0; }
    const char* getParameterName (RNBO::ParameterIndex) override { return ""; }
    const char* getParameterId (RNBO::ParameterIndex) override { return ""; }
    void getParameterInfo (RNBO::ParameterIndex, RNBO::ParameterInfo*) override {}
    RNBO::ParameterValue getParameterValue (RNBO::ParameterIndex) override { return 0.0; }
    void setParameterValue (RNBO::ParameterIndex, RNBO::ParameterValue, RNBO::MillisecondTime) override {}
    RNBO::ParameterValue convertToNormalizedParameterValue (RNBO::ParameterIndex,
                                                            RNBO::ParameterValue v) override
    {
        return v;
    }
    RNBO::ParameterValue convertFromNormalizedParameterValue (RNBO::ParameterIndex,
                                                              RNBO::ParameterValue v) override
    {
        return v;
    }
    RNBO::ParameterValue constrainParameterValue (RNBO::ParameterIndex, RNBO::ParameterValue v) override
    {
        return v;
    }
    void savePresetState (RNBO::PatcherState&) override {}
    void loadPresetState (RNBO::MillisecondTime, const RNBO::PatcherState&) override {}
};

RNBO::PatcherInterface* makePatcher();

// The patcher description the runtime adapter reads (channel counts, no parameters).
const nlohmann::json& description();

// The factory preset list: empty.
const nlohmann::json& presets();

} // namespace ZK::StandIn
