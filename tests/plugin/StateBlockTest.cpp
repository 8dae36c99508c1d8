/*
 * Tests the processor's saved state: one JSON object with six keys, where "rnbo" holds the patch's
 * own preset as a JSON string, followed by a single NUL. The fixture saves, parses and loads raw
 * bytes and can put a processor into a used state. From there the tests check the layout of a
 * fresh block, byte-identical round trips, and values the host set with no block in between. They
 * also cover state calls that must not wait for audio, partial blocks, unreadable blocks that must
 * change nothing, and a UTF-16 block.
 */
#include "ProcessorFixtures.h"
#include "patch/TopPatcherFactory.h"
#include "patch/top/PatcherData.h"
#include "tests/platform/rnbo/WaitedForABlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace twv_test
{
namespace
{

struct StateBlock : testing::Test
{
    // Each test gets its own processor built from the real embedded patch.
    std::unique_ptr<TWVAudioProcessor> processor = make();

    static std::unique_ptr<TWVAudioProcessor> make()
    {
        return std::make_unique<TWVAudioProcessor> (RNBO::patcherDescription(), RNBO::patcherPresets(),
                                                    RNBO::BinaryDataImpl(), RNBO::topPatcherFactory());
    }
    static juce::MemoryBlock save (TWVAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
    static juce::var parse (const juce::MemoryBlock& block)
    {
        // fromUTF8 without a length reads up to the first NUL, so this relies on the block's
        // terminating NUL.
        return juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (block.getData())));
    }
    static void load (TWVAudioProcessor& p, const std::string& bytes)
    {
        // The exact byte count is passed, so blocks without a NUL, or with one inside them, reach
        // the processor unchanged.
        p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }
    juce::AudioProcessorParameter& hostParameter (const char* name)
    {
        for (auto* p : processor->getParameters())
            if (p->getName (64) == name)
                return *p;
        throw std::runtime_error (name);
    }
    // A processor that a host has used: a moved parameter, a page state, a user program, a width.
    void use (TWVAudioProcessor& p)
    {
        // The patch preset is a JSON string inside the object; Decay 33.5 later reads back as
        // 0.335 normalized, and the program's type 1 names a user program.
        load (p, R"({"rnbo": "{\"Decay\": {\"value\": 33.5}, \"Amount\": {\"value\": 60}}", "ui_w": 1400,
                     "ui_skin": 2, "state_ui": {"tab": "room"}, "state_plugin": [1, "two"],
                     "program": {"type": 1, "index": 0, "name": "User/Warm", "values": {"Decay": 33.5}}})");
    }
};

TEST_F (StateBlock, AFreshProcessorWritesItsKeysInOrderWithTheFactoryDefaultProgramAndANul)
{
    const auto block = save (*processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    ASSERT_GT (block.getSize(), 2u);
    EXPECT_EQ (bytes[block.getSize() - 1], '\0');
    EXPECT_EQ (bytes[block.getSize() - 2], '}');
    // std::string stops at the first NUL, so its length equals size minus one only when the last
    // byte is the only NUL.
    EXPECT_EQ (std::string (bytes).size(), block.getSize() - 1); // one NUL, at the end only

    const auto state = parse (block);
    auto* object = state.getDynamicObject();
    ASSERT_NE (object, nullptr);
    juce::StringArray keys;
    for (const auto& member : object->getProperties())
        keys.add (member.name.toString());
    // The keys are read in the order the parsed object holds them, so this asserts the order they
    // were written in.
    EXPECT_EQ (keys, juce::StringArray ({"rnbo", "ui_w", "ui_skin", "state_ui", "state_plugin", "program"}));
    EXPECT_TRUE (state["rnbo"].isString());
    // A fresh processor writes zero for width and skin and nothing for the two state records,
    // which parse as void.
    EXPECT_TRUE (state["ui_w"].isInt() && (int)state["ui_w"] == 0);
    EXPECT_TRUE (state["ui_skin"].isInt() && (int)state["ui_skin"] == 0);
    EXPECT_TRUE (state["state_ui"].isVoid());
    EXPECT_TRUE (state["state_plugin"].isVoid());

    const auto program = state["program"];
    EXPECT_EQ ((int)program["type"], 0);
    EXPECT_EQ ((int)program["index"], 0);
    EXPECT_EQ (program["name"].toString(), "Factory/Default");
    // The default program's values: the factory default's 15 parameters by host name.
    const auto& factoryDefault = RNBO::patcherPresets()[0]["preset"];
    const std::pair<const char*, const char*> names[] = {
        {"Azimuth", "Azimuth"},   {"Bypass", "Bypass"},         {"Contour", "Contour_Std"},
        {"Decay", "Decay"},       {"Elevation", "Elevation"},   {"Highcut", "Highcut_Std"},
        {"Lowcut", "Lowcut_Std"}, {"Mid-freq", "Mid-freq_Std"}, {"Mid-gain", "Mid-gain_Std"},
        {"Mod", "Mod_Std"},       {"Predelay", "Predelay_Std"}, {"Size", "Size_Std"},
        {"Sphere", "Sphere_Std"}, {"Style", "Style_Std"},       {"Width", "Width"}};
    auto* values = program["values"].getDynamicObject();
    ASSERT_NE (values, nullptr);
    // 15 values, the 17 host parameters minus the preserved Amount and Volume.
    EXPECT_EQ (values->getProperties().size(), 15);
    for (const auto& [host, patch] : names)
        EXPECT_EQ ((double)values->getProperty (host), factoryDefault[patch]["value"].get<double>()) << host;
    EXPECT_FALSE (values->hasProperty ("Amount"));
    EXPECT_FALSE (values->hasProperty ("Volume"));
}

TEST_F (StateBlock, ProgramValuesIncludeThePreservedOnesOnlyWhenAsked)
{
    // Passing true adds the preserved parameters, giving all 17 with Amount at 100 on a fresh
    // processor; passing false leaves them out.
    const auto allValues = processor->getProgramValues (true);
    const auto programValues = processor->getProgramValues (false);
    auto* all = allValues.getDynamicObject();
    auto* program = programValues.getDynamicObject();
    ASSERT_NE (all, nullptr);
    ASSERT_NE (program, nullptr);
    EXPECT_EQ (all->getProperties().size(), 17);
    EXPECT_EQ ((double)all->getProperty ("Amount"), 100.0);
    EXPECT_EQ (program->getProperties().size(), 15);
}

TEST_F (StateBlock, SaveLoadSaveIsIdentical)
{
    // The Decay check right after loading shows the parameters are applied before
    // setStateInformation returns, with no block or message loop run.
    use (*processor);
    const auto first = save (*processor);
    EXPECT_NEAR (hostParameter ("Decay").getValue(), 0.335f, 1e-6f); // restored before the call returned

    auto other = make();
    // The bytes are copied with their terminating NUL, so the second processor gets exactly what
    // the first wrote.
    load (*other, std::string (static_cast<const char*> (first.getData()), first.getSize()));
    // Loading and saving again gives a byte-identical block, so nothing in the state is dropped or
    // reordered on the way through.
    EXPECT_EQ (save (*other), first);
    EXPECT_EQ (other->uiWidth.load(), 1400);
    EXPECT_EQ (other->pluginData.programName, "User/Warm");
    // Only the sendStateFlag bit is checked; other flag bits may hold anything.
    EXPECT_EQ (other->pluginData.flags.load() & ZK::PluginData::sendStateFlag, ZK::PluginData::sendStateFlag);
}

// A host may set parameters and save at once (a script, an inactive track, a project saved while stopped),
// with no block and no turn of the message loop in between; the state holds every value it set, prepared
// or not, and a fresh processor restored from it reads them back.
TEST_F (StateBlock, ASaveRightAfterHostChangesHoldsThem)
{
    // Decay is set twice, so the state must keep the later 73 and not the first 20.
    const std::pair<const char*, float> changes[] = {
        {"Decay", 20.0f}, {"Decay", 73.0f}, {"Width", 10.0f}, {"Amount", 40.0f}};
    auto find = [] (TWVAudioProcessor& p, const char* name) -> juce::RangedAudioParameter&
    {
        for (auto* parameter : p.getParameters())
            if (parameter->getName (64) == name)
                return dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        throw std::runtime_error (name);
    };
    // The same changes run on a processor that was never prepared and on one that was.
    for (const bool prepared : {false, true})
    {
        auto host = make();
        if (prepared)
            host->prepareToPlay (48000.0, 512);
        for (const auto& [name, value] : changes)
        {
            auto& parameter = find (*host, name);
            // The host hands normalized values, so each plain value is converted first.
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        }
        const auto block = save (*host);

        auto fresh = make();
        load (*fresh, std::string (static_cast<const char*> (block.getData()), block.getSize()));
        for (const auto& [name, value] : {std::pair{"Decay", 73.0f}, {"Width", 10.0f}, {"Amount", 40.0f}})
        {
            auto& parameter = find (*fresh, name);
            // The tolerance is in plain units, after converting the restored normalized value
            // back.
            EXPECT_NEAR (parameter.convertFrom0to1 (parameter.getValue()), value, 1.0e-3f)
                << name << (prepared ? ", prepared" : ", never prepared");
        }
    }
}

// A host's state calls when no block is coming: after its prepare (whose priming blocks are the
// processor's own, not the host's audio), after it stops processing, after it deactivates. Host blocks of
// 32,768 samples: a call that waited for a block would wait seconds (a patience of eight blocks is 5.5 s), so
// one not done within two seconds waited; a block then answers it, so the test ends.
TEST_F (StateBlock, AStateCallWithNoBlockComingWaitsForNone)
{
    constexpr int block = 32768;
    const std::pair<const char*, std::function<void (TWVAudioProcessor&)>> situations[] = {
        {"after a prepare", [] (TWVAudioProcessor&) {}},
        {"after the host stopped processing", [] (TWVAudioProcessor& p) { p.reset(); }},
        {"after the host deactivated", [] (TWVAudioProcessor& p) { p.releaseResources(); }},
    };
    for (const auto& [name, stop] : situations)
    {
        auto host = make();
        host->prepareToPlay (48000.0, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // The two stop situations first run two real blocks, so the host has been processing
        // before it stops; the prepare-only case runs none.
        if (std::string (name) != "after a prepare")
            for (int b = 0; b < 2; ++b)
            {
                buffer.clear();
                host->processBlock (buffer, midi);
            }
        stop (*host);
        // The save and the restore run together as one call; the second lambda is the block that
        // ends a call that is still waiting.
        const bool waited = waitedForABlock (
            [&]
            {
                const auto saved = save (*host);
                host->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            },
            [&]
            {
                buffer.clear();
                host->processBlock (buffer, midi);
            });
        EXPECT_FALSE (waited) << name << ": the call waited for a block that was not coming";
    }
}

TEST_F (StateBlock, MissingMembersKeepTheirRecordsButWidthAndSkinFallToZero)
{
    use (*processor);
    // Only the patch key is present, with an empty preset, so no parameter changes while the other
    // records keep their values.
    load (*processor, R"({"rnbo": "{}"})");
    EXPECT_EQ (processor->uiWidth.load(), 0);
    EXPECT_EQ (processor->uiSkin.load(), 0);
    EXPECT_EQ (processor->pluginData.programName, "User/Warm");
    EXPECT_EQ (processor->pluginData.uiState["tab"].toString(), "room");
    EXPECT_NEAR (hostParameter ("Decay").getValue(), 0.335f, 1e-6f);
}

// Nothing that cannot be read changes anything, nothing throws, and the processor keeps working.
std::string repeated (const std::string& text, int times)
{
    // Concatenates text the given number of times, used to build deeply nested input.
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST_F (StateBlock, BadBlocksChangeNothingTheyCannotRead)
{
    use (*processor);
    const auto before = save (*processor);
    const std::string whole (static_cast<const char*> (before.getData()), before.getSize());
    // The cases cover an empty block, a lone NUL, non-JSON text, truncated state, JSON that is not
    // an object, invalid UTF-8 bytes, members of the wrong type, and nesting 50,000 levels deep.
    const std::string cases[] = {
        "",
        std::string ("\0", 1),
        "not json at all",
        whole.substr (0, whole.size() / 2),
        whole.substr (0, whole.size() - 3),
        "[1, 2, 3]",
        "42",
        "\"rnbo\"",
        "null",
        std::string ("{\"ui_w\": 5, \"rnbo\": \"\xff\xfe\"}"),
        "\xc3\x28\xa0\xa1",
        R"({"ui_w": "wide", "ui_skin": [1], "program": "User/Other", "rnbo": 12})",
        R"({"ui_w": {}, "ui_skin": null, "program": {"type": "user", "name": 3}, "rnbo": "{\"Decay\": 5"})",
        R"({"ui_w": true, "ui_skin": 1.5, "program": [], "rnbo": "[1, 2]"})",
        R"({"ui_w": 1400, "ui_skin": 2, "program": {"values": "all"}, "rnbo": "{\"Decay\": {\"value\": \"x\"}}"})",
        // Nested far past any real state, in the block and in the patch's preset inside it.
        "{\"ui_w\": 5, \"state_ui\": " + std::string (50000, '[') + std::string (50000, ']') + "}",
        "{\"ui_w\": \"wide\", \"rnbo\": \"" + repeated ("{\\\"a\\\": ", 50000) + "1" +
            std::string (50000, '}') + "\"}",
    };
    for (const auto& bytes : cases)
    {
        // Each case starts from a fresh used processor, so one case cannot hide another's effect.
        auto p = make();
        use (*p);
        EXPECT_NO_THROW (load (*p, bytes)) << bytes;
        EXPECT_EQ (p->pluginData.programName, "User/Warm") << bytes;
        EXPECT_EQ (p->pluginData.programType, 1) << bytes;
        EXPECT_EQ (p->uiWidth.load(), 1400) << bytes; // never readable as a number in these
        EXPECT_EQ ((double)p->pluginData.programValues["Decay"], 33.5) << bytes;
        EXPECT_EQ (p->pluginData.uiState["tab"].toString(), "room") << bytes;
        // The patch state is compared after parsing, so its unchanged values show even if the
        // outer text could differ.
        EXPECT_EQ (parse (save (*p))["rnbo"], parse (before)["rnbo"]) << bytes;
    }
    // A null pointer with a nonzero size must not throw either.
    EXPECT_NO_THROW (processor->setStateInformation (nullptr, 10));

    processor->prepareToPlay (48000.0, 256);
    // The processor is now prepared, so this load meets a running patch before the blocks below.
    load (*processor, "{\"rnbo\": \"{\\\"Amount\\\": {\\\"value\\\": 0}}\"");
    const Signal signal (20 * 256);
    // The 5120-sample signal is rendered in 20 host blocks of 256, and every left sample must be
    // finite.
    const auto out = render (*processor, signal, std::vector<int> (20, 256));
    for (float x : out[0])
        ASSERT_TRUE (std::isfinite (x));
}

TEST_F (StateBlock, AUtf16BlockWithAByteOrderMarkIsRead)
{
    const juce::String text (R"({"ui_w": 900, "rnbo": "{\"Decay\": {\"value\": 10}}"})");
    // The two mark bytes come first, then each UTF-16 code unit low byte first.
    std::string bytes ("\xff\xfe", 2);
    for (auto c : text)
    {
        bytes.push_back (static_cast<char> (c & 0xff));
        bytes.push_back (static_cast<char> ((c >> 8) & 0xff));
    }
    load (*processor, bytes);
    EXPECT_EQ (processor->uiWidth.load(), 900);
    // Decay 10 reads back as 0.1 normalized, the same scale as 33.5 reading back as 0.335.
    EXPECT_NEAR (hostParameter ("Decay").getValue(), 0.1f, 1e-6f);
}

} // namespace
} // namespace twv_test
