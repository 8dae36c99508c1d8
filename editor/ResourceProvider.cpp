/*
 * Answers the web view's requests for page files. Each URL is cut to its path by
 * `defaultPagePath`. Paths ending in ".json" go to the editor's document hook and are returned
 * serialised as JSON. Any other path is looked up among the embedded files under the mangled name
 * of its last segment, copied into bytes, and typed by its extension. A missing embedded file is
 * reported; a JSON path the hook does not know is not.
 */
#include "editor/ResourceProvider.h"

#include <map>

namespace ZK
{
namespace
{
constexpr const char* rootSuffix = "/";
constexpr const char* pageFile = "TWV.html";
} // namespace

ResourceProvider::ResourceProvider (DocumentHook h, Lookup l, MissingReport report)
    : hook (std::move (h)), lookup (l), reportMissing (std::move (report))
{
}

juce::String ResourceProvider::defaultPagePath (const juce::String& url)
{
    // Cuts at the first "/": "/draw.json" gives "draw.json", while "/" and a URL with no "/" at
    // all both give the page file.
    const int at = url.indexOf (rootSuffix);
    const auto path = at < 0 ? juce::String() : url.substring (at + 1);
    return path.isEmpty() ? juce::String (pageFile) : path;
}

juce::String ResourceProvider::mimeTypeForExtension (const juce::String& extension)
{
    static const std::map<juce::String, juce::String> table{
        {"htm", "text/html"},
        {"html", "text/html"},
        {"txt", "text/plain"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"css", "text/css"},
        {"map", "application/json"},
        {"js", "text/javascript"},
        {"woff2", "font/woff2"},
    };
    const auto found = table.find (extension.toLowerCase());
    return found != table.end() ? found->second : juce::String();
}

juce::String ResourceProvider::resourceName (const juce::String& fileName)
{
    // "TWV.html" becomes "TWV_html"; the replacement runs before the removal, so "a-b.js" becomes
    // "ab_js".
    return fileName.replaceCharacter ('.', '_').removeCharacters ("-");
}

std::vector<std::byte> ResourceProvider::streamToBytes (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    // A stream whose length is unknown (negative) or zero gives an empty vector.
    std::vector<std::byte> bytes (total > 0 ? static_cast<size_t> (total) : 0);
    stream.setPosition (0);
    // Each piece is kept small enough that its count fits the int that `read` takes.
    constexpr size_t maxPiece = 1879048192;
    size_t filled = 0;
    while (filled < bytes.size())
    {
        const auto piece = std::min (maxPiece, bytes.size() - filled);
        const int read = stream.read (bytes.data() + filled, static_cast<int> (piece));
        if (read <= 0)
            break;
        filled += static_cast<size_t> (read);
    }
    return bytes;
}

std::optional<ResourceProvider::Resource> ResourceProvider::serveResource (const juce::String& url) const
{
    const auto path = defaultPagePath (url);
    // The favicon is refused without a missing-file report.
    if (path.endsWith ("favicon.ico"))
        return std::nullopt;

    if (path.endsWith (".json"))
    {
        // With no hook set, every JSON path is answered with nothing.
        const auto document = hook != nullptr ? hook (path) : std::nullopt;
        if (!document)
            return std::nullopt;
        const auto text = juce::JSON::toString (*document, true, 15);
        const auto* utf8 = reinterpret_cast<const std::byte*> (text.toRawUTF8());
        return Resource{{utf8, utf8 + text.getNumBytesAsUTF8()}, "application/json"};
    }

    // Only the last path segment names the embedded file, so folders in the request path are
    // ignored.
    const auto name = resourceName (path.fromLastOccurrenceOf ("/", false, false));
    int size = 0;
    const char* data = lookup (name.toRawUTF8(), size);
    if (data == nullptr || size < 1)
    {
        if (reportMissing != nullptr)
            reportMissing ("Failed to load resource " + path);
        return std::nullopt;
    }
    juce::MemoryInputStream stream (data, static_cast<size_t> (size), false);
    return Resource{streamToBytes (stream),
                    mimeTypeForExtension (path.fromLastOccurrenceOf (".", false, false))};
}

} // namespace ZK
