#include "ProcessorWithPatch.h"
#include "editor/PluginState.h"

#include <gtest/gtest.h>

#include <cmath>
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

// A page opened after the host moved a parameter starts from the latest act on it as the host holds it,
// whether or not a block has run since: a host with its audio stopped runs none, and the patch hears the
// host's change only at its next block. The host sets Decay to 37.5; a restore of the state saved before
// that brings back the value saved, with no block after it either. The value is the one the patch plays
// once a block has run, to the bit: converted as the patch converts the host's change, where JUCE's own
// float skew (High cut's range is skewed) gives another.
TEST (PluginState, AValueIsTheLatestActOnItsParameterWithOrWithoutABlockSince)
{
    struct Case
    {
        const char* what;
        const char* name;
        double changed;
        bool restoreAfter;
        int blocksBetween; // after the host's change
    };
    const Case cases[]{
        {"a host change, no block", "Decay", 37.5, false, 0},
        {"a host change, a block", "Decay", 37.5, false, 1},
        {"a host change, no block, a restore", "Decay", 37.5, true, 0},
        {"a host change, a block, a restore", "Decay", 37.5, true, 1},
        {"a skewed parameter, a host change, no block", "Highcut", 1234.5, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makePatchProcessor();
        processor->prepareToPlay (48000.0, 64);
        const auto patchIndex = processor->getParameterFactory().nameToIndex.at (c.name);
        auto* parameter = processor->getHostParameter (patchIndex);
        ASSERT_NE (parameter, nullptr);
        const double before = processor->getCoreObject().getParameterValue (patchIndex);
        ASSERT_GT (std::abs (before - c.changed), 1.0);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (c.changed)));
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        const auto runBlock = [&]
        {
            block.clear();
            processor->processBlock (block, midi);
        };
        for (int i = 0; i < c.blocksBetween; ++i)
            runBlock();
        if (c.restoreAfter)
            processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

        std::ostringstream out;
        const auto state = ZK::pluginStateObject (*processor, {c.name}, false, {}, out);
        ASSERT_EQ (state["params"].size(), 1);
        const auto value = static_cast<double> (state["params"][0]["value"]);
        const auto expected = c.restoreAfter ? before : c.changed;
        // The host parameter holds a float: a tenth of a millihertz at 1234.5 Hz.
        EXPECT_NEAR (value, expected, 1e-4 + std::abs (expected) * 1e-6);
        runBlock();
        const auto played = processor->getCoreObject().getParameterValue (patchIndex);
        EXPECT_EQ (value, played) << "the page is given another value than the patch plays, by " << value - played;
        processor->releaseResources();
    }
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
