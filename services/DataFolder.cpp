#include "services/DataFolder.h"

#include <cstdlib>

namespace ZK
{
namespace
{
juce::File findSupportFolder()
{
#if TWV_TEST_HOOKS
    // Test programs point the data folder at a temporary directory; the plug-in never reads this.
    if (const char* testFolder = std::getenv ("TWV_TEST_DATA_FOLDER"))
        return juce::File::isAbsolutePath (testFolder) ? juce::File (testFolder) : juce::File();
#endif
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // No usable application-data folder: no data folder at all rather than one relative to the
    // host's working directory.
    if (appData.getFullPathName().isEmpty() || !juce::File::isAbsolutePath (appData.getFullPathName()))
        return {};
    return appData.getChildFile ("Verrin").getChildFile (TWV_BUNDLE_ID);
}

juce::File childOfSupportFolder (const char* name)
{
    const auto folder = supportFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (name);
}
} // namespace

juce::File dataFolderUnder (const juce::File& applicationData)
{
    // No usable application-data folder: no data folder at all rather than one relative to the
    // host's working directory.
    const auto base = applicationData.getFullPathName();
    if (base.isEmpty() || !juce::File::isAbsolutePath (base))
        return {};
    return applicationData.getChildFile ("Verrin").getChildFile (TWV_BUNDLE_ID);
}

juce::File supportFolder()
{
    static const juce::File folder = findSupportFolder();
    return folder;
}

juce::File logFilePath()
{
    return childOfSupportFolder ("log.html");
}

juce::File programsFolder()
{
    return childOfSupportFolder ("programs");
}

juce::File programFilePath (const juce::String& name)
{
    const auto folder = programsFolder();
    if (folder == juce::File() || name.isEmpty() || juce::File::isAbsolutePath (name))
        return {};
    // Names come from the page: they may pick a sub-folder but never leave the programs folder.
    const auto file = folder.getChildFile (name + ".zkp");
    return file.isAChildOf (folder) ? file : juce::File();
}

} // namespace ZK
