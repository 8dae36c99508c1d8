#pragma once

// The product's editor with the page played by the test, for tests of what the page is sent and when.

#include "ProcessorWithPatch.h"
#include "editor/PageProtocol.h"
#include "editor/RNBOAudioEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace twv_test
{

// Every tick offers the same meter snapshot (the meters of silence); every event it sends is recorded, and
// the numbers of the snapshots apart; its window is on the screen or not as the test says. Its ticks are
// counted where it asks whether the page is seen, which it does once a tick.
class PlayedPage : public ZK::RNBOAudioEditor
{
public:
    explicit PlayedPage (TWVAudioProcessor& p) : ZK::RNBOAudioEditor (p, {}, TWVAudioProcessor::uiDimensions)
    {
    }
    ~PlayedPage() override = default;

    std::optional<juce::var> getResource (const juce::String& name) override
    {
        if (name != "draw.json")
            return std::nullopt;
        return juce::JSON::parse (
            R"({"peak": {"dry": [0, 0], "wet": [0, 0]}, "rms": {"dry": [0, 0], "wet": [0, 0]}})");
    }

    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    void emit (const juce::String& eventId, const juce::var& payload) override
    {
        events.push_back ({eventId, payload});
        if (eventId == ZK::page::event::draw)
            sent.push_back (static_cast<int> (payload.getProperty ("frame", 0)));
    }

    bool isPageSeen() const override
    {
        ++ticks;
        if (auto act = std::exchange (asTheNextFrameGoes, nullptr))
            act();
        return seen;
    }

    std::vector<Event> events;
    std::vector<int> sent; // the numbers of the meter snapshots sent
    mutable int ticks = 0;
    bool seen = true;
    // Done once, as the next frame asks whether the page is seen: after every poll before that frame.
    mutable std::function<void()> asTheNextFrameGoes;
};

struct PlayedPageTest : testing::Test
{
    PlayedPageTest()
    {
        // The page is played by the test; the web view's own process is not needed.
        unsetenv ("DISPLAY");
        editor = std::make_unique<PlayedPage> (*processor);
        options = editor->makeOptions ({});
    }

    void call (const char* name, juce::Array<juce::var> args = {})
    {
        for (const auto& [functionName, function] : options.getNativeFunctions())
            if (functionName == name)
                function (args, [] (juce::var) {});
    }

    // The page's still report, as its listener gets it from the bridge; `placesSources` as the page says
    // it, left out when void.
    void reportStill (const juce::var& frame, const juce::var& placesSources = {})
    {
        auto payload = juce::DynamicObject::Ptr (new juce::DynamicObject());
        payload->setProperty ("frame", frame);
        if (!placesSources.isVoid())
            payload->setProperty ("placesSources", placesSources);
        for (const auto& [eventId, listener] : options.getEventListeners())
            if (eventId == ZK::page::pageEvent::screenStill)
                listener (payload.get());
    }

    // Runs the message loop for `count` of the editor's ticks (a minute at most).
    void ticks (int count)
    {
        using namespace std::chrono_literals;
        const int until = editor->ticks + count;
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (editor->ticks < until && std::chrono::steady_clock::now() < limit)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        ASSERT_GE (editor->ticks, until) << "the editor's tick stopped";
    }

    // How many snapshots the page is sent over the next `count` ticks.
    size_t sentOver (int count)
    {
        const auto before = editor->sent.size();
        ticks (count);
        return editor->sent.size() - before;
    }

    // Brings the page to rest: it is sent the snapshot, says it is still on the last one, and is sent
    // nothing more.
    void holdThePage (const juce::var& placesSources = {})
    {
        ticks (2);
        ASSERT_FALSE (editor->sent.empty()) << "no snapshot was sent";
        reportStill (editor->sent.back(), placesSources);
        ASSERT_EQ (sentOver (3), 0u) << "a page still on the last snapshot was sent more";
    }

    int patchIndex (const juce::String& hostName) const
    {
        const auto& names = processor->getParameterFactory().nameToIndex;
        const auto found = names.find (hostName.toStdString());
        return found != names.end() ? found->second : -1;
    }

    // The host moves the parameter, as automation does, with no block running: to `value` in its own
    // units, or without one to the end of its range farther from where it is (so that an odd number of
    // moves in a row leaves it changed).
    void automate (const juce::String& hostName, std::optional<double> value = std::nullopt)
    {
        auto* parameter = hostParameterNamed (*processor, hostName);
        if (parameter == nullptr)
            return;
        const float normalised = value ? parameter->convertTo0to1 (static_cast<float> (*value))
                                       : (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        parameter->setValueNotifyingHost (normalised);
    }

    std::unique_ptr<TWVAudioProcessor> processor = makePatchProcessor();
    std::unique_ptr<PlayedPage> editor;
    ZK::WebBrowserOptions options;
};

} // namespace twv_test
