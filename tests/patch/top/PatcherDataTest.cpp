/*
 * Checks the committed patcher description and factory presets files, and the parsers and
 * process-wide accessors in PatcherData. The description is parsed as ordered_json so that key
 * order in the text can be compared. fileText reads each file once and serves both the shape tests
 * and the text source installed by the last test.
 */
#include "patch/top/PatcherData.h"
#include "tests/patch/top/PresetFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace RNBO;

namespace
{

// ordered_json keeps keys as they appear in the text, so the returned list shows the file's own
// order.
std::vector<std::string> keysInTextOrder (const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back (item.key());
    return keys;
}

// Each file is read on first use and kept in a static. Any name other than the description's
// returns the presets text.
const std::string& fileText (std::string_view name)
{
    static const std::string description = twvtest::readPresetFile (patcherDescriptionFile);
    static const std::string presets = twvtest::readPresetFile (factoryPresetsFile);
    return name == patcherDescriptionFile ? description : presets;
}

} // namespace

TEST (PatcherDescription, TopLevelKeysInOrder)
{
    const auto description = nlohmann::ordered_json::parse (fileText (patcherDescriptionFile));
    const std::vector<std::string> expected = {"parameters",
                                               "numParameters",
                                               "numSignalInParameters",
                                               "numSignalOutParameters",
                                               "numInputChannels",
                                               "numOutputChannels",
                                               "numMidiInputPorts",
                                               "numMidiOutputPorts",
                                               "transportUsed",
                                               "externalDataRefs",
                                               "patcherSerial",
                                               "inports",
                                               "outports",
                                               "inlets",
                                               "outlets",
                                               "presetid",
                                               "meta"};
    // Comparing the whole list makes a missing, extra or moved key fail.
    EXPECT_EQ (keysInTextOrder (description), expected);
    EXPECT_EQ (description["numParameters"], 28);
    EXPECT_EQ (description["inlets"][0]["comment"], "In L");
    EXPECT_FALSE (description["inlets"][1].contains ("comment"));
    EXPECT_EQ (description["meta"]["rnboobjname"], "rnbomatic");
}

TEST (PatcherDescription, ParameterRecords)
{
    const auto description = nlohmann::ordered_json::parse (fileText (patcherDescriptionFile));
    const auto& records = description["parameters"];
    ASSERT_EQ (records.size(), 28u);
    // Every record must hold these nineteen keys in this order. A meta key is allowed only at the
    // very end, and 23 of the 28 records carry one.
    const std::vector<std::string> recordKeys = {
        "type",         "index",        "name",    "paramId",     "minimum",     "maximum", "exponent",
        "steps",        "initialValue", "isEnum",  "enumValues",  "displayName", "unit",    "order",
        "displayorder", "debug",        "visible", "signalIndex", "ioType"};
    int withMeta = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const auto& r = records[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (r["index"], i);
        EXPECT_EQ (r["paramId"], r["name"]);
        // isEnum must agree with whether enumValues is non-empty.
        EXPECT_EQ (r["isEnum"].get<bool>(), !r["enumValues"].empty());
        EXPECT_EQ (r["type"], "ParameterTypeNumber");
        EXPECT_EQ (r["ioType"], "IOTypeUndefined");
        EXPECT_TRUE (r["signalIndex"].is_null());
        EXPECT_TRUE (r["displayorder"].is_string());
        auto keys = keysInTextOrder (r);
        if (r.contains ("meta"))
        {
            ++withMeta;
            ASSERT_EQ (keys.back(), "meta");
            keys.pop_back();
        }
        EXPECT_EQ (keys, recordKeys);
    }
    EXPECT_EQ (withMeta, 23);
    EXPECT_EQ (records[7]["meta"]["preserve"], "true");
    EXPECT_EQ (records[11]["meta"]["preserve"], "true");
    for (int i : {3, 8, 9, 10, 27})
        EXPECT_FALSE (records[i].contains ("meta")) << i;
    // The order of record 26 is -2147483647, one above the smallest 32-bit int, and it must come
    // through exactly.
    EXPECT_EQ (records[26]["order"], -2147483647);
    EXPECT_EQ (records[15]["meta"]["default_lite"], "2525");
}

TEST (PatcherData, ParsersRejectWrongShapes)
{
    // Each input is wrong in one way: parameters that is not an array, a top-level array,
    // truncated text, presets that is not an array, a non-string name, a missing preset key, or
    // empty text. Every failure must come out as std::runtime_error.
    EXPECT_THROW (parsePatcherDescription ("{\"parameters\": 3}"), std::runtime_error);
    EXPECT_THROW (parsePatcherDescription ("[]"), std::runtime_error);
    EXPECT_THROW (parsePatcherDescription ("{\"parameters\": ["), std::runtime_error);
    EXPECT_THROW (parsePatcherPresets ("{}"), std::runtime_error);
    EXPECT_THROW (parsePatcherPresets ("[{\"name\": 1, \"preset\": {}}]"), std::runtime_error);
    EXPECT_THROW (parsePatcherPresets ("[{\"name\": \"a\"}]"), std::runtime_error);
    EXPECT_THROW (parsePatcherPresets (""), std::runtime_error);
    // One entry with a string name and an empty preset object is enough to be accepted.
    EXPECT_EQ (parsePatcherPresets ("[{\"name\": \"a\", \"preset\": {}}]").size(), 1u);
}

// The only test that touches the process-wide values, so it sees them before their first parse.
TEST (PatcherData, ProcessWideValuesParseOnceFromTheSource)
{
    // With no source set, patcherDescription throws, and patcherPresets throws when the source
    // gives empty text. Neither failure keeps a value, because both parse later from the working
    // source.
    setPatcherTextSource (nullptr);
    EXPECT_THROW (patcherDescription(), std::runtime_error);

    setPatcherTextSource ([] (std::string_view) { return std::string_view(); });
    EXPECT_THROW (patcherPresets(), std::runtime_error);

    // Declared static so that the lambda can use it without a capture.
    static int reads = 0;
    setPatcherTextSource (
        [] (std::string_view name)
        {
            ++reads;
            return std::string_view (fileText (name));
        });
    const auto& description = patcherDescription();
    const auto& presets = patcherPresets();
    EXPECT_EQ (description["parameters"].size(), 28u);
    EXPECT_EQ (presets.size(), 123u);
    EXPECT_EQ (presets[0]["name"], "Factory/Default");
    // Later calls return the same objects without reading again, which leaves two reads in all,
    // one for each file. Removing the source afterwards still leaves the parsed description in
    // place.
    EXPECT_EQ (&patcherDescription(), &description);
    EXPECT_EQ (&patcherPresets(), &presets);
    EXPECT_EQ (reads, 2);

    setPatcherTextSource (nullptr);
    EXPECT_EQ (&patcherDescription(), &description);
}
