/*
 * Loads and checks the patch's two embedded JSON documents. A settable function pointer supplies
 * their text. Each accessor parses on first use into a function-local static. Any failure is
 * raised as std::runtime_error with the document's name in front of the reason.
 */
#include "patch/top/PatcherData.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace RNBO
{
namespace
{

// Atomic so that a store and a load on different threads do not race on the pointer itself.
std::atomic<PatcherTextSource> textSource{nullptr};

[[noreturn]] void fail (std::string_view document, const std::string& why)
{
    throw std::runtime_error (std::string (document) + ": " + why);
}

nlohmann::json parseText (std::string_view document, std::string_view text)
{
    try
    {
        return nlohmann::json::parse (text.begin(), text.end());
    }
    catch (const nlohmann::json::parse_error& e)
    {
        // The JSON library's parse error becomes a runtime_error that names the document.
        fail (document, e.what());
    }
}

std::string_view embeddedText (std::string_view fileName)
{
    const auto source = textSource.load();
    if (source == nullptr)
        fail (fileName, "no embedded-text source set");
    const auto text = source (fileName);
    // An empty view from the source counts as the file not being embedded.
    if (text.empty())
        fail (fileName, "not embedded");
    return text;
}

} // namespace

void setPatcherTextSource (PatcherTextSource source) noexcept
{
    textSource.store (source);
}

nlohmann::json parsePatcherDescription (std::string_view text)
{
    auto json = parseText (patcherDescriptionFile, text);
    // Only the top-level shape is checked; the contents of the array entries are not.
    if (!json.is_object() || !json.contains ("parameters") || !json["parameters"].is_array())
        fail (patcherDescriptionFile, "not an object with a \"parameters\" array");
    return json;
}

nlohmann::json parsePatcherPresets (std::string_view text)
{
    auto json = parseText (factoryPresetsFile, text);
    if (!json.is_array())
        fail (factoryPresetsFile, "not an array");
    for (const auto& entry : json)
        if (!entry.is_object() || !entry.contains ("name") || !entry["name"].is_string() ||
            !entry.contains ("preset") || !entry["preset"].is_object())
            fail (factoryPresetsFile, "an entry is not {\"name\": text, \"preset\": object}");
    return json;
}

const nlohmann::json& patcherDescription()
{
    // If the initialiser throws, the static stays uninitialised, so the next call runs it again.
    static const nlohmann::json value = parsePatcherDescription (embeddedText (patcherDescriptionFile));
    return value;
}

const nlohmann::json& patcherPresets()
{
    static const nlohmann::json value = parsePatcherPresets (embeddedText (factoryPresetsFile));
    return value;
}

} // namespace RNBO
