// Fuzz target: one request to the bridge's server as the bridge reads it. The input is
//   METHOD \n TARGET \n (NAME: VALUE \n)* \n BODY
// The target's path is percent-decoded, the request goes through admission, the decoded path through
// the resource-path check, and a POST body through the bounded JSON reader the page-message parser
// starts with (the parser itself includes the web view's GUI headers).

#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/HttpRequest.h"
#include "platform/JsonText.h"
#include "platform/webview/RequestAdmission.h"
#include "platform/webview/ResourcePath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
std::string_view nextLine (std::string_view& rest)
{
    const auto end = rest.find ('\n');
    const auto line = rest.substr (0, end);
    rest.remove_prefix (end == std::string_view::npos ? rest.size() : end + 1);
    return line;
}

constexpr int port = 8123;
constexpr const char* token = "0123456789abcdef0123456789abcdef";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace ZK::bridge;
    std::string_view rest (reinterpret_cast<const char*> (data), size);
    HttpRequest req;
    req.method = nextLine (rest);
    const auto target = nextLine (rest);
    const auto question = target.find ('?');
    const auto decoded = percentDecode (target.substr (0, question));
    if (!decoded)
        return 0; // malformed: refused before anything else
    if (decoded->find ('\0') != std::string::npos &&
        target.substr (0, question).find ('\0') == std::string_view::npos)
        std::abort(); // "%00" must be refused, never decoded
    req.path = *decoded;
    if (question != std::string_view::npos)
        req.query = target.substr (question + 1);
    for (auto line = nextLine (rest); !line.empty(); line = nextLine (rest))
    {
        const auto colon = line.find (':');
        req.headers.emplace_back (line.substr (0, colon), colon == std::string_view::npos
                                                              ? std::string_view{}
                                                              : line.substr (colon + 1));
    }

    static const RequestAdmission admission (port, token);
    if (const auto refused = admission.refuse (req))
    {
        if (refused->status < 400 || refused->body.empty())
            std::abort(); // a refusal is an error status with its reason
        return 0;
    }
    // Admitted: the right host, and the token in the path or in the cookie.
    if (req.header ("Host") != "127.0.0.1:" + std::to_string (port))
        std::abort();

    if (isCleanResourcePath (req.path))
    {
        // A clean path joined to a folder stays inside that folder.
        const juce::File folder ("/srv/twv-fuzz/page");
        const auto file =
            folder.getChildFile (juce::String::fromUTF8 (req.path.data() + 1, (int)req.path.size() - 1));
        if (file != folder && !file.isAChildOf (folder))
            std::abort();
    }
    if (req.method == "POST")
    {
        juce::String error;
        const auto body = ZK::parseJsonText (rest, error, {maxBodyBytes});
        if (!body)
        {
            if (error.isEmpty())
                std::abort(); // a refusal always says why
        }
        else if (!ZK::parseJsonText (ZK::writeJsonText (*body, true), error, {maxBodyBytes * 2}))
            std::abort(); // what the bridge echoes back must be JSON the page can read
    }
    return 0;
}
