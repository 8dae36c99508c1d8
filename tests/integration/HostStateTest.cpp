/*
 * Drives the test host's "render" and "state" commands to check the plug-in's saved state. One
 * test checks that a state saved after parameter moves is restored by a fresh instance and saved
 * again byte for byte. The others check that truncated or deeply nested input is refused and the
 * plug-in carries on from its defaults. The state file is JSON text whose "rnbo" member is itself
 * a JSON string holding the patch preset, so each check parses twice: once for the block and once
 * for the preset inside it.
 */
#include "TestHostRunner.h"
#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> silence (int length)
{
    juce::AudioBuffer<float> audio (2, length);
    audio.clear();
    return audio;
}

// The byte count is passed explicitly. An unreadable file gives an empty block and so empty text,
// which parses to nothing and fails the checks that follow.
juce::String stateText (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int)block.getSize());
}
} // namespace

// A state saved after the host moved a parameter comes back whole through a fresh instance.
TEST (HostState, AStateSavedByTheHostRestoresAndSavesAgainUnchanged)
{
    ScratchFolder scratch;
    const auto in = scratch.file ("in.wav"), out = scratch.file ("out.wav");
    const auto first = scratch.file ("first.state"), second = scratch.file ("second.state");
    // 4800 samples at 48 kHz is a tenth of a second. The render only has to run long enough for
    // the host to set the two parameters and save the state.
    writeWav (in, silence (4800), 48000.0);
    const auto render =
        runTestHost ({"render", bundlePath(), "--in", in.getFullPathName(), "--out", out.getFullPathName(),
                      "--set", "Amount=40", "--set", "Azimuth=-90", "--state-out", first.getFullPathName()});
    ASSERT_EQ (render.exitCode, 0) << render.output;
    const auto restore = runTestHost (
        {"state", bundlePath(), "--state-in", first.getFullPathName(), "--out", second.getFullPathName()});
    ASSERT_EQ (restore.exitCode, 0) << restore.output;

    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a));
    ASSERT_TRUE (second.loadFileAsData (b));
    // The bytes are compared raw, so the restored instance must write exactly what it read, not
    // merely equivalent JSON.
    EXPECT_EQ (a, b);
    ASSERT_GT (a.getSize(), 0u);
    // The saved block must end in a zero byte. This is checked only after the size is known to be
    // nonzero, so index size - 1 is valid.
    EXPECT_EQ (static_cast<const char*> (a.getData())[a.getSize() - 1], '\0');

    const auto state = juce::JSON::parse (stateText (first));
    const auto preset = juce::JSON::parse (state["rnbo"].toString());
    EXPECT_NEAR ((double)preset["Amount"]["value"], 40.0, 1.0e-4); // through a float host value
    EXPECT_NEAR ((double)preset["Azimuth"]["value"], -90.0, 1.0e-4);
    EXPECT_EQ (state["program"]["name"].toString(), "Factory/Default");
}

TEST (HostState, AGarbageStateLeavesThePlugInWorking)
{
    ScratchFolder scratch;
    const auto garbage = scratch.file ("garbage.state"), after = scratch.file ("after.state");
    // The preset string breaks off in the middle of a key, so the inner parse cannot succeed even
    // though the outer text begins as JSON.
    ASSERT_TRUE (garbage.replaceWithText ("{\"rnbo\": \"{\\\"Amount\\\": {\\\"val"));
    const auto run = runTestHost (
        {"state", bundlePath(), "--state-in", garbage.getFullPathName(), "--out", after.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto state = juce::JSON::parse (stateText (after));
    EXPECT_EQ (state["program"]["name"].toString(), "Factory/Default");
    // Amount comes back at 100, its default, showing the broken preset was not partly applied.
    EXPECT_EQ ((double)juce::JSON::parse (state["rnbo"].toString())["Amount"]["value"], 100.0);
}

// A saved project is a file anyone can hand over: no nesting in it may take the host down.
TEST (HostState, ADeeplyNestedStateIsRefusedAndThePlugInGoesOn)
{
    const std::string deep (50000, '[');
    std::string objects;
    // Each repetition is an escaped {"a": so that it sits inside the "rnbo" JSON string. After the
    // outer parse it becomes 50000 nested objects in the preset.
    for (int i = 0; i < 50000; ++i)
        objects += "{\\\"a\\\": ";
    // The first case nests arrays in "state_ui" beside a "ui_w" of 5. The second nests objects
    // inside the patch preset string.
    const std::pair<const char*, std::string> cases[] = {
        {"arrays in the block", "{\"ui_w\": 5, \"state_ui\": " + deep + std::string (50000, ']') + "}"},
        {"objects in the patch preset", "{\"rnbo\": \"" + objects + "1" + std::string (50000, '}') + "\"}"},
    };
    for (auto& [what, text] : cases)
    {
        ScratchFolder scratch;
        const auto nested = scratch.file ("nested.state"), after = scratch.file ("after.state");
        // At least 100000 bytes, which confirms the full 50000 levels of opening and closing
        // brackets were built.
        ASSERT_GE (text.size(), 100000u);
        ASSERT_TRUE (nested.replaceWithData (text.data(), text.size()));
        const auto run = runTestHost ({"state", bundlePath(), "--state-in", nested.getFullPathName(), "--out",
                                       after.getFullPathName()});
        // Only the last 400 characters of the host's output are shown, so a long output does not
        // flood the failure message.
        ASSERT_EQ (run.exitCode, 0) << what << ": " << run.output.getLastCharacters (400);
        const auto state = juce::JSON::parse (stateText (after));
        // ui_w is back at 0, not the 5 sent beside the nesting, so the whole block was refused
        // rather than just its nested member.
        EXPECT_EQ ((int)state["ui_w"], 0) << what;
        EXPECT_EQ ((double)juce::JSON::parse (state["rnbo"].toString())["Amount"]["value"], 100.0) << what;
    }
}
