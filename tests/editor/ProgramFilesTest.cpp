#include "ProcessorWithPatch.h"
#include "editor/PresetExport.h"
#include "editor/ProgramFiles.h"

#include <gtest/gtest.h>

namespace twv_test
{
namespace
{

// A processor on the real patch and a programs folder inside a scratch folder; the scratch folder also
// holds a file beside the programs folder that no operation may touch.
struct ProgramFolder : testing::Test
{
    juce::TemporaryFile scratch{"programs-test"};
    juce::File root = scratch.getFile();
    juce::File folder = root.getChildFile ("programs");
    juce::File outside = root.getChildFile ("x.zkp");
    std::unique_ptr<TWVAudioProcessor> processor = makePatchProcessor();
    ZK::ProgramFiles programs{*processor, folder};

    // The processor playing, its blocks run on this thread.
    static constexpr int blockSize = 256;
    juce::AudioBuffer<float> block{2, blockSize};
    juce::MidiBuffer midi;
    void prepareToPlay()
    {
        processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }
    void runBlock()
    {
        block.clear();
        processor->processBlock (block, midi);
        processor->drainEvents();
    }

    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (outside.replaceWithText ("outside"));
    }
    void TearDown() override { root.deleteRecursively(); }

    juce::StringArray userItems() const { return itemsOf (programs.list()); }
    static juce::StringArray itemsOf (const juce::var& list)
    {
        juce::StringArray items;
        for (const auto& id : *list["categories"][1]["items"].getArray())
            items.add (id.toString());
        return items;
    }
    juce::StringArray filesUnder (const juce::File& dir) const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFiles))
            names.add (entry.getFile().getRelativePathFrom (root) + "=" + entry.getFile().loadFileAsString());
        names.sort (false);
        return names;
    }
    juce::RangedAudioParameter* hostParameterNamed (const juce::String& name) const
    {
        return twv_test::hostParameterNamed (*processor, name);
    }
    // The host sets a parameter (in its own units), as a host or the page through it does.
    static void hostSets (juce::RangedAudioParameter& parameter, double value)
    {
        parameter.setValueNotifyingHost (
            parameter.getNormalisableRange().convertTo0to1 (static_cast<float> (value)));
    }
    // A continuous parameter that a program stands for: name, patch index and a value off its default.
    struct Parameter
    {
        juce::String name;
        int patchIndex;
        double value;
    };
    Parameter programParameter()
    {
        const auto& factory = processor->getParameterFactory();
        for (auto* p : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto name = p->getName (1024);
            if (ranged->getNormalisableRange().interval > 0.0f || factory.preserveSet.count (name) > 0 ||
                name == "Bypass")
                continue;
            const int index = factory.nameToIndex.at (name.toStdString());
            RNBO::ParameterInfo info;
            processor->getCoreObject().getParameterInfo (index, &info);
            const double value = info.min + 0.375 * (info.max - info.min);
            if (std::abs (value - processor->getCoreObject().getParameterValue (index)) > 1e-3)
                return {name, index, value};
        }
        ADD_FAILURE() << "no continuous parameter";
        return {};
    }
};

TEST_F (ProgramFolder, SavedProgramsListInCodeOrderAndLoadAsUserPrograms)
{
    EXPECT_TRUE (programs.exportProgram ("a").isObject());
    EXPECT_TRUE (programs.exportProgram ("User/B").isObject());
    EXPECT_TRUE (programs.exportProgram ("Rooms/Dark").isObject());
    EXPECT_TRUE (folder.getChildFile ("B.zkp").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("B.zkp").loadFileAsString().contains ("\r\n"));
    EXPECT_EQ (userItems(), juce::StringArray ("User/B", "User/Rooms/Dark", "User/a"));

    const auto values = programs.load (1, 7, "User/Rooms/Dark");
    ASSERT_TRUE (values.isObject());
    const auto current = processor->getProgramVar();
    EXPECT_EQ ((int)current["type"], 1);
    EXPECT_EQ ((int)current["index"], -1);
    EXPECT_EQ (current["name"].toString(), "User/Rooms/Dark");
    EXPECT_EQ (juce::JSON::toString (current["values"]), juce::JSON::toString (values));
}

// The reply to a factory step is what the page compares later edits against: it must be the program's
// own values, as the patch holds them once the audio thread has run, not the program's before. A host's
// change still waiting for a block when the step comes is older than the step: the program's value plays.
TEST_F (ProgramFolder, AFactoryProgramRepliesWithTheValuesItApplies)
{
    prepareToPlay();
    const auto parameter = programParameter();
    auto* hostParameter = hostParameterNamed (parameter.name);
    ASSERT_NE (hostParameter, nullptr);
    const auto heldAfterABlock = [&]
    {
        runBlock();
        return juce::JSON::toString (processor->getProgramValues (false));
    };
    const int count = processor->getNumPresets();
    ASSERT_GT (count, 2);
    auto previous = heldAfterABlock();
    for (const int index : {1, 2, 0, count - 1, 1})
    {
        hostSets (*hostParameter, parameter.value);
        const auto reply = programs.load (0, index, {});
        ASSERT_TRUE (reply.isObject()) << index;
        const auto held = heldAfterABlock();
        EXPECT_NE (held, previous) << "program " << index << " should differ from the one before";
        EXPECT_EQ (juce::JSON::toString (reply), held) << index;
        EXPECT_EQ (juce::JSON::toString (processor->getProgramVar()["values"]), held) << index;
        previous = held;
    }
    processor->releaseResources();
}

// A program saved, and a preset exported, hold the value the host (or the page, through it) set last,
// whether or not a block has run since: a host with its audio stopped runs none. The page loads the program
// it has just saved, so a save that wrote the patch's older value also moved the knob back.
TEST_F (ProgramFolder, AProgramOrPresetSavedHoldsTheLastValueSetWithOrWithoutABlockSince)
{
    prepareToPlay();
    const auto parameter = programParameter();
    auto* hostParameter = hostParameterNamed (parameter.name);
    ASSERT_NE (hostParameter, nullptr);
    const auto range = hostParameter->getNormalisableRange();
    const double initial = processor->getCoreObject().getParameterValue (parameter.patchIndex);
    for (const int blocksBetween : {0, 1})
    {
        runBlock();
        // Each round sets a value the round before did not: a stale save shows as the older one.
        const double value = blocksBetween == 0 ? parameter.value : (parameter.value + initial) / 2.0;
        hostSets (*hostParameter, value);
        for (int i = 0; i < blocksBetween; ++i)
            runBlock();
        const auto exported = ZK::presetExportObject (processor->getParameterInterface());
        EXPECT_NEAR (
            (double)exported[processor->getCoreObject().getParameterName (parameter.patchIndex)]["value"],
            value, 1e-4)
            << blocksBetween;
        const auto name = "P" + juce::String (blocksBetween);
        ASSERT_TRUE (programs.exportProgram (name).isObject()) << blocksBetween;
        const auto file = juce::JSON::parse (folder.getChildFile (name + ".zkp").loadFileAsString());
        EXPECT_NEAR ((double)file[parameter.name.toRawUTF8()], value, 1e-4) << blocksBetween;
        EXPECT_NEAR ((double)processor->getProgramVar()["values"][parameter.name.toRawUTF8()], value, 1e-4)
            << blocksBetween;

        const auto reply = programs.load (1, 0, "User/" + name);
        ASSERT_TRUE (reply.isObject()) << blocksBetween;
        EXPECT_NEAR ((double)reply[parameter.name.toRawUTF8()], value, 1e-4) << blocksBetween;
        runBlock();
        EXPECT_NEAR (processor->getCoreObject().getParameterValue (parameter.patchIndex), value, 1e-4)
            << blocksBetween;
        EXPECT_NEAR (range.convertFrom0to1 (hostParameter->getValue()), value, 1e-3) << blocksBetween;
    }
    processor->releaseResources();
}

// A host that runs no blocks (stopped, or one that never plays) may set a parameter many more times than the
// patch's queue holds, as a long drag does: no change is refused, so every place the value goes ends on the
// last one set, before and after blocks run.
TEST_F (ProgramFolder, ManyChangesWithNoBlockEndOnTheLastValueEverywhere)
{
    prepareToPlay();
    runBlock();
    const auto parameter = programParameter();
    auto* hostParameter = hostParameterNamed (parameter.name);
    ASSERT_NE (hostParameter, nullptr);
    const auto range = hostParameter->getNormalisableRange();
    for (int i = 0; i < 20000; ++i)
        hostSets (*hostParameter, range.start + (i % 97) / 97.0 * (range.end - range.start));
    hostSets (*hostParameter, parameter.value);
    const char* id = processor->getCoreObject().getParameterName (parameter.patchIndex);

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    auto second = makePatchProcessor();
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_NEAR (second->getCoreObject().getParameterValue (parameter.patchIndex), parameter.value, 1e-4);
    const auto exported = ZK::presetExportObject (processor->getParameterInterface());
    EXPECT_NEAR ((double)exported[id]["value"], parameter.value, 1e-4);
    ASSERT_TRUE (programs.exportProgram ("Long drag").isObject());
    const auto file = juce::JSON::parse (folder.getChildFile ("Long drag.zkp").loadFileAsString());
    EXPECT_NEAR ((double)file[parameter.name.toRawUTF8()], parameter.value, 1e-4);

    for (int i = 0; i < 4; ++i)
        runBlock();
    EXPECT_NEAR (processor->getCoreObject().getParameterValue (parameter.patchIndex), parameter.value, 1e-4);
    EXPECT_NEAR (range.convertFrom0to1 (hostParameter->getValue()), parameter.value, 1e-3);
    juce::MemoryBlock after;
    processor->getStateInformation (after);
    // The patch's part of the state (saving the program above rewrote the program's part).
    const auto patchState = [] (const juce::MemoryBlock& block)
    { return juce::JSON::parse (block.toString())["rnbo"].toString(); };
    EXPECT_EQ (patchState (after), patchState (state));
    processor->releaseResources();
}

TEST_F (ProgramFolder, AProgramSetsTheValuesItNamesAsFractionsOnly)
{
    const auto parameter = programParameter();
    const double initial = processor->getCoreObject().getParameterValue (parameter.patchIndex);
    const auto write = [&] (const juce::String& text)
    { folder.getChildFile ("P.zkp").replaceWithText ("{\"" + parameter.name + "\": " + text + "}"); };

    write (juce::String (parameter.value, 6) + "e0");
    ASSERT_TRUE (programs.load (1, 0, "User/P").isObject());
    EXPECT_NEAR (processor->getCoreObject().getParameterValue (parameter.patchIndex), parameter.value, 1e-6);

    write (juce::String ((int)std::round (parameter.value)));
    ASSERT_TRUE (programs.load (1, 0, "User/P").isObject());
    EXPECT_NEAR (processor->getCoreObject().getParameterValue (parameter.patchIndex), initial, 1e-6);
}

TEST_F (ProgramFolder, AFileThatIsNotAJsonObjectFailsToLoadAndChangesNothing)
{
    const auto parameter = programParameter();
    folder.getChildFile ("Good.zkp")
        .replaceWithText ("{\"" + parameter.name + "\": " + juce::String (parameter.value, 6) + "e0}");
    ASSERT_TRUE (programs.load (1, 0, "User/Good").isObject());
    const auto before = juce::JSON::toString (processor->getProgramVar());

    // The last row is a program file nested 60,000 levels deep: enough to overflow a recursive parser.
    const auto deep = juce::String::repeatedString ("[", 60000) + juce::String::repeatedString ("]", 60000);
    for (const juce::String& text : {juce::String ("not json"), juce::String ("[1.5]"), juce::String ("2.5"),
                                     juce::String(), juce::String ("{\"a\": ") + deep + "}"})
    {
        folder.getChildFile ("Bad.zkp").replaceWithText (text);
        EXPECT_EQ (programs.load (1, 0, "User/Bad"), juce::var (false)) << text.substring (0, 20);
        EXPECT_EQ (juce::JSON::toString (processor->getProgramVar()), before) << text.substring (0, 20);
        EXPECT_NEAR (processor->getCoreObject().getParameterValue (parameter.patchIndex), parameter.value,
                     1e-6);
    }
    EXPECT_EQ (programs.load (1, 0, "User/Missing"), juce::var (false));
    EXPECT_EQ (programs.load (2, 0, "User/Good"), juce::var (false));
}

TEST_F (ProgramFolder, DuplicatingOntoItselfCopiesNothingAndFactoryProgramsCannotBeDeleted)
{
    ASSERT_TRUE (programs.exportProgram ("A").isObject());
    const auto files = filesUnder (root);
    EXPECT_TRUE (programs.duplicate ("User/A", "A").isObject());
    EXPECT_EQ (filesUnder (root), files);

    EXPECT_TRUE (programs.duplicate ("User/A", "User/Copy").isObject());
    EXPECT_EQ (folder.getChildFile ("Copy.zkp").loadFileAsString(),
               folder.getChildFile ("A.zkp").loadFileAsString());
    EXPECT_EQ (programs.duplicate ("User/None", "User/Other"), juce::var (false));

    EXPECT_EQ (programs.remove ("Factory/Default"), juce::var (false));
    EXPECT_EQ (programs.remove ("User/None"), juce::var (false));
    EXPECT_EQ (itemsOf (programs.remove ("User/Copy")), juce::StringArray ("User/A"));
}

TEST_F (ProgramFolder, NamesThatLeaveTheFolderAreRefusedAndNothingOutsideChanges)
{
    ASSERT_TRUE (programs.exportProgram ("A").isObject());
    const auto files = filesUnder (root);
    const juce::String bad[]{"../x", "User/../../y", "User/../x", "/tmp/z", "User//a",
                             "a\\b", "User/./A",     "a\nb",      "User/.."};
    for (const auto& name : bad)
    {
        const auto id = name.startsWith ("User/") ? name : "User/" + name;
        EXPECT_EQ (programs.exportProgram (name), juce::var (false)) << name;
        EXPECT_EQ (programs.duplicate ("User/A", name), juce::var (false)) << name;
        EXPECT_EQ (programs.duplicate (name, "B"), juce::var (false)) << name;
        EXPECT_EQ (programs.remove (id), juce::var (false)) << name;
        EXPECT_EQ (programs.load (1, 0, id), juce::var (false)) << name;
        programs.reveal (id);
        auto item = juce::DynamicObject::Ptr (new juce::DynamicObject());
        item->setProperty ("name", name + ".zkp");
        item->setProperty ("json", "{}");
        EXPECT_EQ (programs.importPrograms (juce::Array<juce::var>{item.get()}), juce::var (false)) << name;
    }
    EXPECT_EQ (filesUnder (root), files);
}

TEST_F (ProgramFolder, ImportWritesSingleProgramFilesAndMakesTheMissingFolder)
{
    folder.deleteRecursively();
    auto item = [] (const char* name, const char* json)
    {
        auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
        object->setProperty ("name", name);
        if (json != nullptr)
            object->setProperty ("json", json);
        return juce::var (object.get());
    };
    const auto list = programs.importPrograms (
        juce::Array<juce::var>{item ("Hall.zkp", "{\n\"Decay\": 1.5\n}"), item ("Empty.zkp", nullptr),
                               item ("Rooms/Deep.zkp", "{}"), item ("notes.txt", "{}"), 3});
    EXPECT_EQ (itemsOf (list), juce::StringArray ("User/Empty", "User/Hall"));
    EXPECT_EQ (folder.getChildFile ("Hall.zkp").loadFileAsString(), "{\r\n\"Decay\": 1.5\r\n}");
    EXPECT_EQ (folder.getChildFile ("Empty.zkp").getSize(), 0);
    EXPECT_EQ (programs.importPrograms ("not a list"), juce::var (false));
    EXPECT_EQ (programs.importPrograms (juce::Array<juce::var>{item ("x.txt", "{}")}), juce::var (false));
}

TEST (ReplaceFileWithText, AFailedReplacementLeavesTheTargetAsItWas)
{
    juce::TemporaryFile scratch ("replace-test");
    const auto dir = scratch.getFile();
    // A folder that is not empty cannot be replaced by a file (whatever the user's rights).
    const auto blocked = dir.getChildFile ("blocked.json");
    ASSERT_TRUE (blocked.getChildFile ("inside").create());
    ASSERT_TRUE (blocked.getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_FALSE (ZK::replaceFileWithText (blocked, "new"));
    EXPECT_EQ (blocked.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_EQ (
        dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        1);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*"), 0); // no temporary file left behind

    const auto target = dir.getChildFile ("sub/keep.json");
    EXPECT_TRUE (ZK::replaceFileWithText (target, "old text, longer than the new one"));
    EXPECT_TRUE (ZK::replaceFileWithText (target, "new\n", nullptr));
    EXPECT_EQ (target.loadFileAsString(), "new\n");
    dir.deleteRecursively();
}

} // namespace
} // namespace twv_test
