/*
 * Checks where the plug-in keeps its data: a support folder under the user's application data,
 * named by the brand folder and the bundle ID, holding the log file and a programs folder, plus
 * the rules that keep program names inside that programs folder.
 */
#include "services/DataFolder.h"

#include <gtest/gtest.h>

namespace
{
TEST (DataFolder, SitsInTheUsersApplicationDataUnderTheBrandFolder)
{
    // The probe tests set this variable to point the data folder at a temporary folder, so the
    // expected path would not match.
    if (std::getenv ("TWV_TEST_DATA_FOLDER") != nullptr)
        GTEST_SKIP() << "data folder redirected for this run";
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (ZK::supportFolder(), appData.getChildFile ("Verrin").getChildFile (TWV_BUNDLE_ID));
    EXPECT_EQ (ZK::logFilePath(), ZK::supportFolder().getChildFile ("log.html"));
    EXPECT_EQ (ZK::programsFolder(), ZK::supportFolder().getChildFile ("programs"));
}

TEST (DataFolder, WithoutAnApplicationDataFolderThereIsNoDataFolder)
{
    // An empty base yields an empty File rather than a relative path.
    EXPECT_EQ (ZK::dataFolderUnder (juce::File()), juce::File());
    EXPECT_EQ (ZK::dataFolderUnder (juce::File ("/home/u/.config")).getFullPathName(),
               juce::String ("/home/u/.config/Verrin/") + TWV_BUNDLE_ID);
}

TEST (DataFolder, ProgramNamesMaySelectSubFoldersButNeverLeaveTheProgramsFolder)
{
    const auto programs = ZK::programsFolder();
    ASSERT_NE (programs, juce::File());
    EXPECT_EQ (ZK::programFilePath ("User/Warm"), programs.getChildFile ("User").getChildFile ("Warm.zkp"));
    // One child call with a slash in the name resolves the same as nested child calls.
    EXPECT_EQ (ZK::programFilePath ("Factory/Default"), programs.getChildFile ("Factory/Default.zkp"));
    EXPECT_EQ (ZK::programFilePath ("Hall"), programs.getChildFile ("Hall.zkp"));

    // Parent steps, absolute paths, home shortcuts and the empty name all give an empty File,
    // never a path.
    for (const char* escaping : {"../log", "User/../../log", "/etc/passwd", "~/x", ""})
        EXPECT_EQ (ZK::programFilePath (escaping), juce::File()) << escaping;
}
} // namespace
