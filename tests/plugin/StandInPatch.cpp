#include "StandInPatch.h"

#include <algorithm>

namespace ZK::StandIn
{
namespace
{

class PassThroughPatcher final : public RNBO::PatcherInterfaceImpl
{
public:
    void initialize() override {}
    void prepareToProcess (RNBO::SampleRate, RNBO::Index, bool) override {}

    void process (RNBO::ConstSignalArray inputs, RNBO::Index numInputs, RNBO::SignalArray outputs,
                  RNBO::Index numOutputs, RNBO::Index n) override
    {
        for (RNBO::Index ch = 0; ch < numOutputs; ++ch)
        {
            if (ch < 2 && ch < numInputs)
                std::copy_n (inputs[ch], n, outputs[ch]);
            else
                std::fill_n (outputs[ch], n, 0.0);
        }
    }

    RNBO::Index getNumInputChannels() override { return 2; }
    RNBO::Index getNumOutputChannels() override { return 4; }

    RNBO::ParameterIndex getNumParameters() override { return 0; }
    const char* getParameterName (RNBO::ParameterIndex) override { return ""; }
    const char* getParameterId (RNBO::ParameterIndex) override { return ""; }
    void getParameterInfo (RNBO::ParameterIndex, RNBO::ParameterInfo*) override {}
    RNBO::ParameterValue getParameterValue (RNBO::ParameterIndex) override { return 0.0; }
    void setParameterValue (RNBO::ParameterIndex, RNBO::ParameterValue, RNBO::MillisecondTime) override {}
    RNBO::ParameterValue convertToNormalizedParameterValue (RNBO::ParameterIndex,
                                                            RNBO::ParameterValue value) override
    {
        return value;
    }
    RNBO::ParameterValue convertFromNormalizedParameterValue (RNBO::ParameterIndex,
                                                              RNBO::ParameterValue value) override
    {
        return value;
    }
    RNBO::ParameterValue constrainParameterValue (RNBO::ParameterIndex, RNBO::ParameterValue value) override
    {
        return value;
    }

    void savePresetState (RNBO::PatcherState&) override {}
    void loadPresetState (RNBO::MillisecondTime, const RNBO::PatcherState&) override {}
};

} // namespace

RNBO::PatcherInterface* makePatcher()
{
    return new PassThroughPatcher();
}

const nlohmann::json& description()
{
    static const nlohmann::json value = {
        {"numInputChannels", 2}, {"numOutputChannels", 4}, {"parameters", nlohmann::json::array()}};
    return value;
}

const nlohmann::json& presets()
{
    static const nlohmann::json value = nlohmann::json::array();
    return value;
}

} // namespace ZK::StandIn
