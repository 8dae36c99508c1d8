// What the web view's process was given and what its group holds.
//
// --inspect-web-view: once the last opening has loaded, prints "WEB VIEW VARIABLES <names>", the names in the
// environment of the web view's process (the host's child); "WEB VIEW GROUP <n> more, <h> holding its
// socket": how many other processes are in its group (WebKit's), and how many of them hold the socket it
// shares with the plug-in (its descriptor 3); then "WEB VIEW FOLDER <option> <folder>: <entries>" for each
// folder it was given for WebKit's files (--data-dir, --cache-dir; HOME written "~"), with what is in it by
// then. The run fails when there was no such process with such a socket.
#include "tools/support/ChildProcesses.h"
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/WebViewProcess.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace testhost
{
namespace
{
std::string readWhole (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return {std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
}

// The strings of a /proc file of zero-separated strings (environ, cmdline).
std::vector<std::string> zeroSeparated (const std::filesystem::path& file)
{
    std::vector<std::string> strings;
    std::istringstream in (readWhole (file));
    for (std::string each; std::getline (in, each, '\0');)
        strings.push_back (each);
    return strings;
}

bool inspectWebView()
{
    const auto program = openWebView();
    if (program == 0)
        return false;
    const auto folder = std::filesystem::path ("/proc") / std::to_string (program);

    juce::StringArray names;
    for (const auto& variable : zeroSeparated (folder / "environ"))
        names.add (variable.substr (0, variable.find ('=')));
    names.sort (false);
    std::cout << "WEB VIEW VARIABLES " << names.joinIntoString (" ") << std::endl;

    std::error_code error;
    const auto socket = std::filesystem::read_symlink (folder / "fd" / "3", error);
    int others = 0, holding = 0;
    for (const auto& member : groupProcesses (program))
    {
        if (member.pid == program || member.state == 'Z')
            continue;
        ++others;
        const auto descriptors = std::filesystem::path ("/proc") / std::to_string (member.pid) / "fd";
        for (const auto& descriptor : std::filesystem::directory_iterator (descriptors, error))
            if (std::filesystem::read_symlink (descriptor.path(), error) == socket)
            {
                ++holding;
                break;
            }
    }
    std::cout << "WEB VIEW GROUP " << others << " more, " << holding << " holding its socket" << std::endl;

    // The folders it was given for WebKit's files, and what WebKit keeps there.
    const auto arguments = zeroSeparated (folder / "cmdline");
    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "--data-dir" || arguments[i] == "--cache-dir")
        {
            const std::filesystem::path given = arguments[i + 1];
            juce::StringArray entries;
            for (const auto& entry : std::filesystem::directory_iterator (given, error))
                entries.add (entry.path().filename().string());
            entries.sort (false);
            auto shown = juce::String (given.string());
            if (home.isNotEmpty() && shown.startsWith (home + "/"))
                shown = "~" + shown.substring (home.length());
            std::cout << "WEB VIEW FOLDER " << arguments[i] << " " << shown << ": "
                      << entries.joinIntoString (" ") << std::endl;
        }
    return socket.string().starts_with ("socket:");
}

class InspectCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--inspect-web-view", nullptr, [this] (const juce::String&) { inspect = true; }}};
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        return !(loaded && opening.last && inspect) || inspectWebView();
    }

private:
    bool inspect = false;
};
} // namespace

std::unique_ptr<EditorCheck> makeInspectCheck()
{
    return std::make_unique<InspectCheck>();
}

} // namespace testhost
