#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ZK
{

// Bounds for JSON text that comes from outside the plug-in (host state, program files, presets, the
// page's messages): far beyond any real document, low enough that a hostile one costs neither the
// stack of the code that walks the result nor unbounded memory.
struct JsonLimits
{
    std::size_t maxBytes = 8 * 1024 * 1024;
    int maxDepth = 256; // nesting levels of arrays and objects
};

class UntrustedJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The one parser for JSON text from outside. nlohmann's parser keeps its own stack on the heap, and
// nesting past the limit ends the parse before the tree gets deeper, so recursive code that walks the
// result stays within the limit. Strings must be valid UTF-8. Throws UntrustedJsonError with the
// reason; nothing is returned then. Any thread; allocates.
template <typename Json = nlohmann::ordered_json>
Json parseUntrustedJson (std::string_view text, JsonLimits limits = {})
{
    if (text.size() > limits.maxBytes)
        throw UntrustedJsonError ("JSON text is larger than " + std::to_string (limits.maxBytes) + " bytes");
    const auto refuseDeepNesting = [&limits] (int depth, nlohmann::json::parse_event_t event, Json&)
    {
        using Event = nlohmann::json::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth >= limits.maxDepth)
            throw UntrustedJsonError ("JSON is nested deeper than " + std::to_string (limits.maxDepth) +
                                      " levels");
        return true;
    };
    try
    {
        return Json::parse (text.begin(), text.end(), refuseDeepNesting);
    }
    catch (const nlohmann::json::exception& e)
    {
        throw UntrustedJsonError (std::string ("not valid JSON: ") + e.what());
    }
}

} // namespace ZK
