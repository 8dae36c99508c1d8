#include "ProcessorWithPatch.h"
#include "editor/PageProtocol.h"
#include "editor/RNBOAudioEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace twv_test
{
namespace
{
using namespace std::chrono_literals;

// One step of the editor's conversation with the page, as the gate sees it: a snapshot offered (its JSON
// text), the page's still report (the number as it came over the bridge), or something else the picture
// is drawn from changing.
struct Step
{
    enum Kind
    {
        offer,
        still,
        changed
    } kind;
    juce::String snapshot;
    juce::var frame;
};

Step offer (const char* snapshot)
{
    return {Step::offer, snapshot, {}};
}
Step still (const juce::var& frame)
{
    return {Step::still, {}, frame};
}
const Step again{Step::changed, {}, {}};

struct GateCase
{
    const char* what;
    std::vector<Step> steps;
    std::vector<int> sent; // for each offer in turn, the number it went with; 0 when it was held back
};

std::vector<int> play (const std::vector<Step>& steps)
{
    ZK::SnapshotGate gate;
    std::vector<int> sent;
    for (const auto& step : steps)
    {
        if (step.kind == Step::offer)
        {
            int frame = -1;
            sent.push_back (gate.shouldSend (step.snapshot, frame) ? frame : 0);
        }
        else if (step.kind == Step::still)
            gate.pageIsStill (step.frame);
        else
            gate.again();
    }
    return sent;
}

TEST (SnapshotGate, HoldsOnlyAPageStillOnThePictureItWouldBeSentAndSendsAChangeAtOnce)
{
    const auto A = "{\"peak\": 0}";
    const auto B = "{\"peak\": 1}";
    const GateCase cases[]{
        {"a report for the newest snapshot holds it",
         {offer (A), offer (A), still (2), offer (A), offer (A)},
         {1, 2, 0, 0}},
        {"a report for an earlier number of the same picture holds it",
         {offer (A), offer (A), still (1), offer (A)},
         {1, 2, 0}},
        {"a report for a snapshot before the last change does not",
         {offer (A), offer (B), still (1), offer (B)},
         {1, 2, 3}},
        {"a report for a number never sent does not",
         {offer (A), still (2), offer (A), still (0), offer (A)},
         {1, 2, 3}},
        {"a report from before again() does not; one after it does",
         {offer (A), offer (A), again, still (2), offer (A), still (3), offer (A)},
         {1, 2, 3, 0}},
        {"again() sends the held snapshot", {offer (A), still (1), offer (A), again, offer (A)}, {1, 0, 2}},
        {"a changed snapshot is sent at once",
         {offer (A), still (1), offer (A), offer (B), offer (B)},
         {1, 0, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (play (c.steps), c.sent) << c.what;
}

// The page's report comes over the bridge: only a whole number among those sent names a snapshot.
TEST (SnapshotGate, AStillReportNamesASnapshotOnlyByAWholeNumberAmongThoseSent)
{
    struct Report
    {
        const char* what;
        juce::var frame;
        bool holds;
    };
    const Report reports[]{
        {"3", 3, true},
        {"3 as a 64-bit integer", juce::int64 (3), true},
        {"3.0", 3.0, true},
        {"3.7", 3.7, false},
        {"2.5", 2.5, false},
        {"NaN", std::nan (""), false},
        {"infinity", std::numeric_limits<double>::infinity(), false},
        {"1e12", 1e12, false},
        {"-1", -1, false},
        {"2^32 + 3 (3 once cut to 32 bits)", juce::int64 (4294967299LL), false},
        {"the string \"3\"", "3", false},
        {"nothing", juce::var(), false},
        {"4, never sent", 4, false},
    };
    const auto A = "{\"peak\": 0}";
    for (const auto& report : reports)
        EXPECT_EQ (play ({offer (A), offer (A), offer (A), still (report.frame), offer (A)}),
                   (std::vector<int>{1, 2, 3, report.holds ? 0 : 4}))
            << report.what;
}

// The product's editor with the page played by the test: every tick offers the same meter snapshot (the
// meters of silence), the snapshots it sends are recorded, and its window is on the screen or not as the
// test says. Its ticks are counted where it asks whether the page is seen, which it does once a tick.
class PlayedPage : public ZK::RNBOAudioEditor
{
public:
    explicit PlayedPage (TWVAudioProcessor& p)
        : ZK::RNBOAudioEditor (p, p.getCoreObject(), {}, TWVAudioProcessor::uiDimensions)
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

    void emit (const juce::String& eventId, const juce::var& payload) override
    {
        if (eventId == ZK::page::event::draw)
            sent.push_back (static_cast<int> (payload.getProperty ("frame", 0)));
    }

    bool isPageSeen() const override
    {
        ++ticks;
        return seen;
    }

    std::vector<int> sent;
    mutable int ticks = 0;
    bool seen = true;
};

struct SnapshotFeed : testing::Test
{
    SnapshotFeed()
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

    // The page's still report, as its listener gets it from the bridge.
    void reportStill (const juce::var& frame)
    {
        auto payload = juce::DynamicObject::Ptr (new juce::DynamicObject());
        payload->setProperty ("frame", frame);
        for (const auto& [eventId, listener] : options.getEventListeners())
            if (eventId == ZK::page::pageEvent::screenStill)
                listener (payload.get());
    }

    // Runs the message loop for `count` of the editor's ticks (a minute at most).
    void ticks (int count)
    {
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
    void holdThePage()
    {
        ticks (2);
        ASSERT_FALSE (editor->sent.empty()) << "no snapshot was sent";
        reportStill (editor->sent.back());
        ASSERT_EQ (sentOver (3), 0u) << "a page still on the last snapshot was sent more";
    }

    int patchIndex (const juce::String& hostName) const
    {
        const auto& names = processor->getParameterFactory().nameToIndex;
        const auto found = names.find (hostName.toStdString());
        return found != names.end() ? found->second : -1;
    }

    // A host's automation of the parameter reaching the editor.
    void automate (const juce::String& hostName)
    {
        editor->parameterEventArrived (
            RNBO::ParameterEvent (static_cast<RNBO::ParameterIndex> (patchIndex (hostName)), 0, 0.5));
    }

    std::unique_ptr<TWVAudioProcessor> processor = makePatchProcessor();
    std::unique_ptr<PlayedPage> editor;
    ZK::WebBrowserOptions options;
};

// Every parameter the screen is drawn from is a host parameter: a name there that is none would leave the
// screen's picture behind a change of it.
TEST_F (SnapshotFeed, TheScreensParametersAreHostParameters)
{
    for (const auto* name : ZK::page::screenParameters)
        EXPECT_GE (patchIndex (name), 0) << name;
}

TEST_F (SnapshotFeed, AHeldPageIsSentTheNextSnapshotAfterEachChangeOfWhatTheScreenDraws)
{
    struct Change
    {
        const char* what;
        std::function<void (SnapshotFeed&)> happen;
    };
    const Change changes[]{
        {"a parameter the screen is drawn from",
         [] (SnapshotFeed& t) { t.automate (ZK::page::screenParameters[0]); }},
        {"the window resized",
         [] (SnapshotFeed& t)
         {
             const int width = t.editor->getWidth();
             t.call (ZK::page::function::setSettingValue,
                     {juce::var ("ui_w"), juce::var (width == 1200 ? 1000 : 1200)});
             ASSERT_NE (t.editor->getWidth(), width);
         }},
        {"a new page", [] (SnapshotFeed& t) { t.call (ZK::page::function::getPluginState); }},
        {"the window seen again",
         [] (SnapshotFeed& t)
         {
             t.editor->seen = false;
             t.ticks (2);
             t.editor->seen = true;
         }},
    };
    call (ZK::page::function::getPluginState); // starts the tick
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        holdThePage();
        change.happen (*this);
        EXPECT_GE (sentOver (2), 1u);
    }
}

// Automation of what the screen does not show (Amount, Decay, an output control) leaves a still page at rest;
// each parameter of the screen wakes it.
TEST_F (SnapshotFeed, OnlyAParameterTheScreenIsDrawnFromWakesAStillPage)
{
    call (ZK::page::function::getPluginState);
    const auto& parameters = processor->getParameters();
    ASSERT_GT (parameters.size(), static_cast<int> (ZK::page::screenParameters.size()));
    for (auto* parameter : parameters)
    {
        const auto name = parameter->getName (1024);
        const bool drawn =
            std::find_if (ZK::page::screenParameters.begin(), ZK::page::screenParameters.end(),
                          [&] (const char* n) { return name == n; }) != ZK::page::screenParameters.end();
        holdThePage();
        for (int event = 0; event < 3; ++event)
            automate (name);
        EXPECT_EQ (sentOver (3) > 0, drawn)
            << name << (drawn ? " is drawn but left the page held" : " is not drawn but woke the page");
    }
}
} // namespace
} // namespace twv_test
