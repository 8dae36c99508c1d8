/*
 * Converts presets between nlohmann JSON and PatcherState in both directions. presetToPatcherState
 * accepts a parsed value or text, while toJSON and patcherStateToJSONText go back. The tests check
 * that nested states, arrays of states, lists, strings and numbers survive, and that doubles keep
 * every digit through text. They also check that rewriting an entry changes only the copy it was
 * made on, and which reads and inputs raise PatcherStateError.
 */
#include "platform/rnbo/RNBO.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

TEST (PatcherState, JsonRoundTripKeepsEveryKindOfEntry)
{
    // The input holds each entry kind: a string, a nested state with a number, a list mixing
    // integers and fractions, an empty nested state, and an array of states that are nested, empty
    // or hold a list.
    const auto json = nlohmann::json::parse (R"({
        "__presetid": "rnbo",
        "Azimuth": {"value": -145.5},
        "list": [1, 2.5, -3],
        "__sps": {
            "pre-A": {},
            "p_obj-226": [{"__sps": {"inner": {"value": 1}}}, {}, {"x": [4, 5]}]
        }
    })");
    const RNBO::PatcherState state = RNBO::presetToPatcherState (json);

    EXPECT_EQ (state.getString ("__presetid"), "rnbo");
    EXPECT_EQ (state.getSubState ("Azimuth").getFloat ("value"), -145.5);
    // Integers in a JSON list read back as doubles, so 1 becomes 1.0.
    EXPECT_EQ (state.getList ("list"), (RNBO::list{1.0, 2.5, -3.0}));
    const auto& sps = state.getSubState ("__sps");
    EXPECT_TRUE (sps.getSubState ("pre-A").isEmpty());
    EXPECT_EQ (sps.getSubStateArraySize ("p_obj-226"), 3u);
    EXPECT_EQ (
        sps.getSubStateAt ("p_obj-226", 0).getSubState ("__sps").getSubState ("inner").getFloat ("value"),
        1.0);
    EXPECT_EQ (sps.getSubStateAt ("p_obj-226", 2).getList ("x"), (RNBO::list{4.0, 5.0}));

    // Two round trips are checked: to a JSON value that must equal the input, and through text
    // back to an equal state.
    EXPECT_EQ (state.toJSON(), json);
    EXPECT_EQ (RNBO::presetToPatcherState (RNBO::patcherStateToJSONText (state)), state);
}

TEST (PatcherState, BuiltStateMapsToJson)
{
    RNBO::PatcherState state;
    // On a non-const state, getSubState creates a missing entry so values can be added to it.
    state.getSubState ("Volume").add ("value", 3.0);
    // Index 1 on a missing array creates two elements, and the untouched index 0 serializes as {}.
    state.getSubState ("__sps").getSubStateAt ("voices", 1).add ("n", 2.0);
    EXPECT_EQ (state.toJSON(),
               nlohmann::json::parse (R"({"Volume": {"value": 3}, "__sps": {"voices": [{}, {"n": 2}]}})"));
}

TEST (PatcherState, NumbersAndListsKeepEveryDigitThroughJsonText)
{
    // Values that single precision would change: a preset must come back exactly as it was saved.
    const double values[] = {0.1, 1.0 / 3.0, 4760.94638, -1.0e-300, 123456789.123456789};
    RNBO::PatcherState state;
    RNBO::list numbers;
    for (const double v : values)
        numbers.push (v);
    state.add ("list", numbers);
    state.getSubState ("Decay").add ("value", values[1]);

    const auto back = RNBO::presetToPatcherState (RNBO::patcherStateToJSONText (state));
    const auto& list = back.getList ("list");
    ASSERT_EQ (list.length, std::size (values));
    // Exact equality with no tolerance: any rounding through text fails here.
    for (std::size_t i = 0; i < std::size (values); ++i)
        EXPECT_EQ (list[i], values[i]) << "element " << i;
    EXPECT_EQ (back.getSubState ("Decay").getFloat ("value"), values[1]);
}

TEST (PatcherState, RewritingAnEntryReplacesItsValueWhateverItHeld)
{
    // Saves rewrite a copy of the last save in place: same kinds reuse storage, other kinds replace.
    auto state = RNBO::presetToPatcherState (std::string (
        R"({"__presetid": "rnbo", "a-long-parameter-name": {"value": 1}, "l": [1, 2], "n": 4})"));
    // Every edit below goes to the copy, and the last check shows state keeps its own values.
    RNBO::PatcherState copy (state);
    copy.add ("__presetid", "x");
    copy.getSubState ("a-long-parameter-name").add ("value", 2.0);
    // A list is replaced by a shorter one, and a number by text.
    copy.add ("l", RNBO::list{3.0});
    copy.add ("n", "now a text");
    copy.getSubState ("__presetid").add ("value", 5.0); // a text replaced by a nested state
    EXPECT_EQ (copy.toJSON(),
               nlohmann::json::parse (R"({"__presetid": {"value": 5}, "a-long-parameter-name": {"value": 2},
                                                        "l": [3], "n": "now a text"})"));
    EXPECT_EQ (state.getString ("__presetid"), "rnbo"); // the original is untouched
}

TEST (PatcherState, ReadingAMissingOrMistypedNumberThrows)
{
    const auto state = RNBO::presetToPatcherState (std::string (R"({"Volume": {}, "name": "x"})"));
    // The reads fail for three reasons: "Volume" lacks "value", "name" holds text, and "absent"
    // does not exist.
    EXPECT_THROW (state.getSubState ("Volume").getFloat ("value"), RNBO::PatcherStateError);
    EXPECT_THROW (state.getFloat ("name"), RNBO::PatcherStateError);
    EXPECT_THROW (state.getFloat ("absent"), RNBO::PatcherStateError);
    // A missing nested state reads as empty, without creating it.
    EXPECT_TRUE (state.getSubState ("absent").isEmpty());
    // On a const state, a missing array also reads as an empty state, and contains confirms
    // nothing was added.
    EXPECT_TRUE (state.getSubStateAt ("absent", 2).isEmpty());
    EXPECT_FALSE (state.contains ("absent"));
    const RNBO::PatcherState empty;
    EXPECT_TRUE (empty.getSubStateAt ("x", 0).isEmpty());
    EXPECT_THROW (empty.getFloat ("value"), RNBO::PatcherStateError);
}

TEST (PatcherState, InvalidInputThrows)
{
    // Truncated text, non-JSON, a top-level array, null, a boolean and an object inside a list
    // must all surface as PatcherStateError, not as a JSON library exception.
    for (const char* text :
         {"{\"a\": ", "not json", "[1, 2]", "{\"a\": null}", "{\"a\": true}", "{\"a\": [1, {}]}"})
        EXPECT_THROW (RNBO::presetToPatcherState (std::string (text)), RNBO::PatcherStateError) << text;
}

} // namespace
