#include "StandInPatch.h"

#include <algorithm>

namespace ZK::StandIn
{
namespace
{

class PassThroughPatcher final : public ParameterlessPatcher
{
public:
    void process (RNBO::ConstSignalArray inputs, RNBO::Index numInputs, RNBO::SignalArray outputs,
                  RNBO::Index numOutputs, RNBO::Index n) override
    {
        for (RNBO::Index ch = 0; ch < numOutputs; ++ch)
        {
            // With four outputs and two inputs, outputs 0 and 1 copy the inputs and outputs 2 and
            // 3 are filled with zeros.
            if (ch < 2 && ch < numInputs)
                std::copy_n (inputs[ch], n, outputs[ch]);
            else
                std::fill_n (outputs[ch], n, 0.0);
        }
    }
};

} // namespace

// Each call hands back a new patcher allocated with new, which the caller then owns.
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
