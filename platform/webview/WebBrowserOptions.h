#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ZK
{

// Everything the page and the plug-in share, gathered before the web view is built: native functions
// the page may call, page events the plug-in listens to, initialisation data the page reads before any
// of its scripts run, and the provider that answers every page resource. Built on the message thread;
// each call returns a changed copy, so a chain of calls reads like JUCE's own option builders.
class WebBrowserOptions
{
public:
    // Hands one value back to the page; the first call resolves the page's promise, later calls are ignored.
    using NativeFunctionCompletion = std::function<void (juce::var)>;
    using NativeFunction = std::function<void (const juce::Array<juce::var>&, NativeFunctionCompletion)>;
    using EventListener = std::function<void (const juce::var&)>;

    struct Resource
    {
        std::vector<std::byte> data;
        juce::String mimeType;
    };
    // Called with the request path below the page root (it begins with "/"); nullopt answers "not found".
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String& url)>;

    [[nodiscard]] WebBrowserOptions withBrowserOptions (juce::WebBrowserComponent::Options options) const
    {
        auto copy = *this;
        copy.browserOptions = std::move (options);
        return copy;
    }

    // Without native integration the page is served as it is: no bridge script, no calls, no events.
    [[nodiscard]] WebBrowserOptions withNativeIntegrationEnabled (bool enabled = true) const
    {
        auto copy = *this;
        copy.nativeIntegration = enabled;
        return copy;
    }

    // A later registration under the same name replaces the earlier one.
    [[nodiscard]] WebBrowserOptions withNativeFunction (const juce::String& name,
                                                        NativeFunction function) const
    {
        auto copy = *this;
        copy.functions.erase (std::remove_if (copy.functions.begin(), copy.functions.end(),
                                              [&] (const auto& f) { return f.first == name; }),
                              copy.functions.end());
        copy.functions.emplace_back (name, std::move (function));
        return copy;
    }

    [[nodiscard]] WebBrowserOptions withEventListener (const juce::String& eventId,
                                                       EventListener listener) const
    {
        auto copy = *this;
        copy.listeners.emplace_back (eventId, std::move (listener));
        return copy;
    }

    // Each name holds an array on the page; every call appends one value to it, in call order.
    [[nodiscard]] WebBrowserOptions withInitialisationData (const juce::String& name,
                                                            const juce::var& value) const
    {
        auto copy = *this;
        copy.initialisationData.emplace_back (name, value);
        return copy;
    }

    [[nodiscard]] WebBrowserOptions withResourceProvider (ResourceProvider provider) const
    {
        auto copy = *this;
        copy.resourceProvider = std::move (provider);
        return copy;
    }

    // What the web view shows where the page has not painted yet.
    [[nodiscard]] WebBrowserOptions withBackgroundColour (juce::Colour colour) const
    {
        auto copy = *this;
        copy.background = colour;
        return copy;
    }

    // What the web view shows over its background when the page takes long to open (with a moving bar): a
    // PNG picture drawn on that background.
    [[nodiscard]] WebBrowserOptions withOpeningTitleImage (juce::MemoryBlock png) const
    {
        auto copy = *this;
        copy.openingTitleImage = std::move (png);
        return copy;
    }

    const juce::WebBrowserComponent::Options& getBrowserOptions() const noexcept { return browserOptions; }
    juce::Colour getBackgroundColour() const noexcept { return background; }
    const juce::MemoryBlock& getOpeningTitleImage() const noexcept { return openingTitleImage; }
    bool isNativeIntegrationEnabled() const noexcept { return nativeIntegration; }
    const auto& getNativeFunctions() const noexcept { return functions; }
    const auto& getEventListeners() const noexcept { return listeners; }
    const auto& getInitialisationData() const noexcept { return initialisationData; }
    const ResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }

private:
    juce::WebBrowserComponent::Options browserOptions;
    bool nativeIntegration = false;
    std::vector<std::pair<juce::String, NativeFunction>> functions;
    std::vector<std::pair<juce::String, EventListener>> listeners;
    std::vector<std::pair<juce::String, juce::var>> initialisationData;
    ResourceProvider resourceProvider;
    juce::Colour background{juce::Colours::white};
    juce::MemoryBlock openingTitleImage;
};

} // namespace ZK
