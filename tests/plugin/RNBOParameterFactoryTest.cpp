/*
 * Tests how the parameter factory turns the embedded patch's parameters into what a host sees. Two
 * helpers are checked on their own: the tag read from a parameter id, and which tags drop a
 * parameter. The other tests build a whole processor from the embedded description, presets and
 * top patcher factory. Against it they check the host's names, ids and order, the factory's name,
 * position and preserved-set records, enumerated labels, displayed text with its unit, and typed
 * text read back to a value.
 */
#include "ProcessorFixtures.h"
#include "patch/TopPatcherFactory.h"
#include "patch/top/PatchParameters.h"
#include "patch/top/PatcherData.h"
#include "plugin/RNBOParameterFactory.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

namespace twv_test
{
namespace
{

std::unique_ptr<TWVAudioProcessor> makeEmbeddedProcessor()
{
    return std::make_unique<TWVAudioProcessor> (RNBO::patcherDescription(), RNBO::patcherPresets(),
                                                RNBO::BinaryDataImpl(), RNBO::topPatcherFactory());
}

TEST (ParameterTag, IsTheLowerCasedTextAfterTheLastUnderscoreThatIsNotTheFirstCharacter)
{
    // An underscore at position 0 gives no tag ("_debug"), a trailing underscore gives an empty
    // tag ("Trailing_"), and with several underscores only the text after the last one counts
    // ("A_b_DEBUG" gives "debug").
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"Mid-freq_Std", "std"},  {"Sphere_Lite", "lite"}, {"Decay", std::nullopt},
        {"_debug", std::nullopt}, {"A_b_DEBUG", "debug"},  {"Trailing_", ""},
    };
    for (const auto& [name, tag] : cases)
    {
        const auto got = ZK::parameterTag (name);
        // Presence is checked first so that the dereference below only runs when both sides hold a
        // tag.
        ASSERT_EQ (got.has_value(), tag.has_value()) << name;
        if (tag)
        {
            EXPECT_EQ (*got, juce::String (*tag)) << name;
        }
    }
}

TEST (ParameterTag, OnlyTheFourWholeTagsAreDropped)
{
    // Only the exact lower-case words debug, free, lite and pro drop a parameter; a longer word
    // that starts with one of them, a capitalised form and the empty tag are all kept.
    const std::pair<const char*, bool> cases[] = {
        {"std", true},      {"debug", false},       {"free", false}, {"lite", false}, {"pro", false},
        {"debugger", true}, {"professional", true}, {"Debug", true}, {"", true},
    };
    for (const auto& [tag, kept] : cases)
        EXPECT_EQ (ZK::isKeptParameterTag (tag), kept) << tag;
}

TEST (RNBOParameterFactory, TheHostSeesSeventeenParametersUnderPlainNamesWithThePatchIdsAsIds)
{
    auto processor = makeEmbeddedProcessor();
    const std::vector<std::pair<const char*, const char*>> expected{
        {"Sphere", "Sphere_Std"},     {"Contour", "Contour_Std"}, {"Decay", "Decay"},
        {"Style", "Style_Std"},       {"Size", "Size_Std"},       {"Predelay", "Predelay_Std"},
        {"Amount", "Amount"},         {"Azimuth", "Azimuth"},     {"Elevation", "Elevation"},
        {"Width", "Width"},           {"Volume", "Volume"},       {"Mod", "Mod_Std"},
        {"Lowcut", "Lowcut_Std"},     {"Highcut", "Highcut_Std"}, {"Mid-freq", "Mid-freq_Std"},
        {"Mid-gain", "Mid-gain_Std"}, {"Bypass", "Bypass"}};
    const auto& parameters = processor->getParameters();
    // Seventeen host parameters come from a patch that has more: the patch indices run up to 27 in
    // the test below.
    ASSERT_EQ (parameters.size(), 17);
    for (int i = 0; i < 17; ++i)
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        // The host name is the patch id with its kept tag removed ("Sphere_Std" shows as
        // "Sphere"), while the host id stays the full patch id.
        EXPECT_EQ (p->getName (64), expected[(size_t)i].first) << i;
        EXPECT_EQ (p->getParameterID(), expected[(size_t)i].second) << i;
    }
    // The bypass parameter the processor reports is the last host parameter, at position 16.
    EXPECT_EQ (processor->getBypassParameter(), parameters[16]);
}

TEST (RNBOParameterFactory, RecordsNamesPositionsAndThePreservedSetAndSkipsHiddenParameters)
{
    auto processor = makeEmbeddedProcessor();
    const auto& factory = processor->getParameterFactory();
    // The count of created host parameters matches the host's list of 17.
    EXPECT_EQ (factory.createdCount, 17);
    const std::map<std::string, int> names{
        {"Sphere", 0},  {"Contour", 2},  {"Decay", 3},     {"Style", 4},     {"Size", 5},    {"Predelay", 6},
        {"Amount", 7},  {"Azimuth", 8},  {"Elevation", 9}, {"Width", 10},    {"Volume", 11}, {"Mod", 12},
        {"Lowcut", 13}, {"Highcut", 14}, {"Mid-freq", 15}, {"Mid-gain", 16}, {"Bypass", 27}};
    // Names map to patch indices, not host positions: Bypass is patch index 27 although the host
    // shows it at position 16.
    EXPECT_EQ (factory.nameToIndex, names);
    // Sphere_Lite (1) and the ten switches (17 to 26) have no position and shift none.
    const std::map<int, int> positions{{0, 0},   {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},
                                       {7, 6},   {8, 7},   {9, 8},   {10, 9},  {11, 10}, {12, 11},
                                       {13, 12}, {14, 13}, {15, 14}, {16, 15}, {27, 16}};
    // Positions are dense over the kept parameters, e.g. Contour at patch index 2 becomes host
    // position 1 because index 1 is skipped, and Bypass at 27 becomes 16 because the ten indices
    // before it are skipped.
    EXPECT_EQ (factory.indexToPosition, positions);
    // These two are the values the state tests find missing from a program's values.
    EXPECT_EQ (factory.preserveSet, (std::unordered_set<juce::String>{"Amount", "Volume"}));

    // A second processor builds the same maps, so the records do not depend on which instance
    // built them.
    auto again = makeEmbeddedProcessor();
    EXPECT_EQ (again->getParameterFactory().nameToIndex, factory.nameToIndex);
    EXPECT_EQ (again->getParameterFactory().indexToPosition, factory.indexToPosition);
}

TEST (RNBOParameterFactory, EnumeratedParametersShowTheirLabels)
{
    auto processor = makeEmbeddedProcessor();
    const auto& parameters = processor->getParameters();
    const std::pair<int, std::vector<const char*>> cases[] = {
        {0, {"1", "2", "3", "4"}}, {1, {"0", "1", "2", "3"}}, {11, {"OFF", "ON"}}};
    // Labels are read at evenly spaced normalized values k/(count-1): for four labels that is 0,
    // 1/3, 2/3 and 1, and for two labels 0 and 1.
    for (const auto& [position, labels] : cases)
        for (size_t k = 0; k < labels.size(); ++k)
            EXPECT_EQ (parameters[position]->getText ((float)k / (float)(labels.size() - 1), 16), labels[k])
                << parameters[position]->getName (16);
}

// Finds a host parameter by its displayed name; throws when no parameter has that name.
juce::RangedAudioParameter& parameterNamed (juce::AudioProcessor& processor, const char* name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (64) == name)
            return *dynamic_cast<juce::RangedAudioParameter*> (p);
    throw std::runtime_error (std::string ("no parameter ") + name);
}

TEST (RNBOParameterFactory, HostsSeeTextsWithAPrecisionThatFitsTheRangeAndAPlainUnit)
{
    auto processor = makeEmbeddedProcessor();
    struct Case
    {
        const char* name;
        float value;
        const char* text;
        const char* label;
    };
    // Each case gives a plain value, the text expected for it and the unit label: "Mid-freq" at
    // 2550 shows no decimals, "Amount" at 50 shows one, "Highcut" at 19999.6 rounds to "20000",
    // and "Elevation" at -0.01 shows "0.0" with no minus sign.
    const Case cases[] = {
        {"Amount", 50.0f, "50.0", "%"},           {"Mid-freq", 2550.0f, "2550", "Hz"},
        {"Mid-gain", -3.5f, "-3.5", "dB"},        {"Azimuth", 90.0f, "90.0", "\xc2\xb0"},
        {"Elevation", -0.01f, "0.0", "\xc2\xb0"}, {"Predelay", 12.5f, "12.5", "ms"},
        {"Highcut", 19999.6f, "20000", "Hz"},
    };
    for (const auto& c : cases)
    {
        auto& p = parameterNamed (*processor, c.name);
        // The plain value goes through the parameter's own normalization before getText, as a host
        // would pass it.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 64), c.text) << c.name;
        EXPECT_EQ (p.getLabel(), juce::String::fromUTF8 (c.label)) << c.name;
    }
    // The patch keeps its own unit text for the page and the state.
    RNBO::ParameterInfo info;
    // The patch's own parameter info for Azimuth is read straight from the core object, bypassing
    // the host parameter.
    processor->getCoreObject().getParameterInfo (RNBO::param::Azimuth, &info);
    // The host label differs from this stored unit text, so the label is converted for hosts only
    // while the patch's unit is left unchanged.
    EXPECT_EQ (info.unit, "&deg;");
}

TEST (RNBOParameterFactory, TypedTextConvertsBackWithOrWithoutItsUnit)
{
    auto processor = makeEmbeddedProcessor();
    // Typed text may carry the unit or not, joined to the number or spaced, with surrounding
    // spaces, and with a sign.
    const std::tuple<const char*, const char*, float> cases[] = {
        {"Amount", "50", 50.0f},          {"Amount", "50 %", 50.0f},           {"Amount", " 25.5% ", 25.5f},
        {"Azimuth", "90\xc2\xb0", 90.0f}, {"Azimuth", "-45 \xc2\xb0", -45.0f}, {"Mid-gain", "-3.5 dB", -3.5f},
        {"Mid-freq", "2550 Hz", 2550.0f}, {"Mid-freq", "2550Hz", 2550.0f},
    };
    for (const auto& [name, text, value] : cases)
    {
        auto& p = parameterNamed (*processor, name);
        // The text is parsed to a normalized value and converted back to plain units, so the 0.01
        // tolerance is in the parameter's own units.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (juce::String::fromUTF8 (text))), value, 0.01f)
            << name << " \"" << text << "\"";
    }
}

} // namespace
} // namespace twv_test
