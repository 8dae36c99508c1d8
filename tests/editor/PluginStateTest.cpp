#include "ProcessorWithPatch.h"
#include "editor/PluginState.h"

#include <gtest/gtest.h>

#include <sstream>

namespace twv_test
{
namespace
{

TEST (PluginState, ParamsFollowTheRequestWithTheirEightKeysAndUnknownNamesPrintOneLine)
{
    auto processor = makePatchProcessor();
    const auto first = hostName (*processor, 0), third = hostName (*processor, 2);
    std::ostringstream out;
    const auto state =
        ZK::pluginStateObject (*processor, {third, "NoSuchParam", first}, false, "programs", out);

    EXPECT_EQ (out.str(), "[PARAM] Unknown param: NoSuchParam\n");
    juce::StringArray keys;
    for (const auto& p : state.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "isBypassed,track,settings,uiState,state,params,programs");

    const auto* params = state["params"].getArray();
    ASSERT_EQ (params->size(), 2);
    const auto& entry = (*params)[0];
    keys.clear();
    for (const auto& p : entry.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "name,index,value,unit,min,max,default,exponent");
    EXPECT_EQ (entry["name"].toString(), third);
    EXPECT_EQ ((int)entry["index"], 2);
    EXPECT_EQ ((*params)[1]["name"].toString(), first);
    EXPECT_EQ ((int)(*params)[1]["index"], 0);

    // The value in the patch's units: the host parameter's plain value.
    auto* hostParameter = dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[2]);
    EXPECT_NEAR ((double)entry["value"], hostParameter->convertFrom0to1 (hostParameter->getValue()), 1e-4);
    EXPECT_EQ ((double)entry["min"], hostParameter->getNormalisableRange().start);
    EXPECT_EQ ((double)entry["max"], hostParameter->getNormalisableRange().end);
    EXPECT_EQ (state["programs"].toString(), "programs");
}

TEST (PluginState, NoNamesGiveAnEmptyParamsList)
{
    auto processor = makePatchProcessor();
    std::ostringstream out;
    const auto state = ZK::pluginStateObject (*processor, {}, false, {}, out);
    ASSERT_TRUE (state["params"].isArray());
    EXPECT_EQ (state["params"].size(), 0);
    EXPECT_TRUE (out.str().empty());
}

} // namespace
} // namespace twv_test
