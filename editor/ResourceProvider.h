#pragma once

#include "platform/webview/WebBrowserOptions.h"

#include <functional>
#include <optional>

namespace ZK
{

// Answers the web view's requests for page files: embedded page files by file name, JSON documents that
// the editor computes (the meter snapshot) through its hook, each with its MIME type.
// Message thread (the bridge calls the provider there); keeps no state besides the MIME table.
class ResourceProvider
{
public:
    using Resource = WebBrowserOptions::Resource;
    // The editor's own JSON documents by path ("draw.json"); nothing when it does not know the path.
    using DocumentHook = std::function<std::optional<juce::var> (const juce::String& path)>;
    // Embedded-file lookup: the bytes and their count, or null and 0 (BinaryData::getNamedResource).
    using Lookup = const char* (*)(const char* name, int& size) noexcept;
    // Where a missing page file is reported (the debug log's error row).
    using MissingReport = std::function<void (const juce::String& row)>;

    ResourceProvider (DocumentHook hook, Lookup lookup, MissingReport reportMissing);

    std::optional<Resource> serveResource (const juce::String& url) const;

    // The request path below the root suffix "/"; the product's page for the root itself.
    static juce::String defaultPagePath (const juce::String& url);
    // Case-blind; an extension outside the table gives the empty text.
    static juce::String mimeTypeForExtension (const juce::String& extension);
    // The name a page file is embedded under: "." becomes "_", "-" is dropped.
    static juce::String resourceName (const juce::String& fileName);
    static std::vector<std::byte> streamToBytes (juce::InputStream& stream);

private:
    DocumentHook hook;
    Lookup lookup;
    MissingReport reportMissing;
};

} // namespace ZK
