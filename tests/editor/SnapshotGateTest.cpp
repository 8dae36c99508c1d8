#include "PlayedPage.h"
#include "editor/PageProtocol.h"
#include "editor/RNBOAudioEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

namespace twv_test
{
namespace
{
// One step of the editor's conversation with the page, as the gate sees it: a snapshot offered (its JSON
// text), the page's still report (the number as it came over the bridge, and whether its picture places
// sources), something else the picture is drawn from changing, or a parameter the screen is drawn from.
struct Step
{
    enum Kind
    {
        offer,
        still,
        changed,
        geometry
    } kind;
    juce::String snapshot;
    juce::var frame;
    juce::var placesSources = true;
};

Step offer (const char* snapshot)
{
    return {Step::offer, snapshot, {}};
}
Step still (const juce::var& frame, const juce::var& placesSources = true)
{
    return {Step::still, {}, frame, placesSources};
}
const Step again{Step::changed, {}, {}};
const Step geometry{Step::geometry, {}, {}};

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
            gate.pageIsStill (step.frame, step.placesSources);
        else if (step.kind == Step::geometry)
            gate.geometryChanged();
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

// Without sound the page's picture shows no source, so the screen's parameters (Azimuth automated) do not
// change it: a page still on such a picture is sent nothing for them, while everything else still wakes it.
TEST (SnapshotGate, AParameterOfTheScreenWakesAStillPageUnlessItsPictureShowsNoSource)
{
    const auto A = "{\"peak\": 0}";
    const auto B = "{\"peak\": 1}";
    const GateCase cases[]{
        {"still without sources: the screen's parameter sends nothing",
         {offer (A), still (1, false), offer (A), geometry, offer (A), geometry, offer (A)},
         {1, 0, 0, 0}},
        {"still with sources: it sends the snapshot",
         {offer (A), still (1, true), offer (A), geometry, offer (A)},
         {1, 0, 2}},
        {"a report that does not say is taken as with sources",
         {offer (A), still (1, {}), geometry, offer (A)},
         {1, 2}},
        {"only the boolean false says without", {offer (A), still (1, 0), geometry, offer (A)}, {1, 2}},
        {"nor does the text \"false\"", {offer (A), still (1, "false"), geometry, offer (A)}, {1, 2}},
        {"without sources, the window resized still sends",
         {offer (A), still (1, false), again, offer (A)},
         {1, 2}},
        {"without sources, a changed snapshot still sends",
         {offer (A), still (1, false), geometry, offer (B)},
         {1, 2}},
        {"a later report with sources for the same picture wakes it again",
         {offer (A), offer (A), still (1, false), still (2, true), geometry, offer (A)},
         {1, 2, 3}},
        {"a report without sources for a picture before the last change holds nothing",
         {offer (A), offer (B), still (1, false), geometry, offer (B)},
         {1, 2, 3}},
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

// Every parameter the screen is drawn from is a host parameter: a name there that is none would leave the
// screen's picture behind a change of it.
TEST_F (PlayedPageTest, TheScreensParametersAreHostParameters)
{
    for (const auto* name : ZK::page::screenParameters)
        EXPECT_GE (patchIndex (name), 0) << name;
}

TEST_F (PlayedPageTest, AHeldPageIsSentTheNextSnapshotAfterEachChangeOfWhatTheScreenDraws)
{
    struct Change
    {
        const char* what;
        std::function<void (PlayedPageTest&)> happen;
    };
    const Change changes[]{
        {"a parameter the screen is drawn from",
         [] (PlayedPageTest& t) { t.automate (ZK::page::screenParameters[0]); }},
        {"the window resized",
         [] (PlayedPageTest& t)
         {
             const int width = t.editor->getWidth();
             t.call (ZK::page::function::setSettingValue,
                     {juce::var ("ui_w"), juce::var (width == 1200 ? 1000 : 1200)});
             ASSERT_NE (t.editor->getWidth(), width);
         }},
        {"a new page", [] (PlayedPageTest& t) { t.call (ZK::page::function::getPluginState); }},
        {"the window seen again",
         [] (PlayedPageTest& t)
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
TEST_F (PlayedPageTest, OnlyAParameterTheScreenIsDrawnFromWakesAStillPage)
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

// Silence, Azimuth automated: the page says its still picture shows no source, and the editor sends it
// no meters for the automation; a page that says it shows sources is woken by the same automation.
TEST_F (PlayedPageTest, APageStillOnAPictureWithoutSourcesRestsThroughTheScreensAutomation)
{
    call (ZK::page::function::getPluginState);
    for (const bool placesSources : {false, true})
    {
        holdThePage (placesSources);
        for (int event = 0; event < 3; ++event)
            automate ("Azimuth", (placesSources ? 10.0 : 20.0) + event);
        EXPECT_EQ (sentOver (3) > 0, placesSources) << "the page says it places sources: " << placesSources;
    }
}

// The ids of the parameters the page's geometry reads, from its own source: the one set of values the
// screen's background is drawn from.
std::vector<std::string> idsTheGeometryReads()
{
    std::ifstream file (TWV_PAGE_GEOMETRY);
    std::stringstream text;
    text << file.rdbuf();
    std::smatch found;
    const auto source = text.str();
    if (!std::regex_search (source, found,
                            std::regex (R"(export function backgroundGeometry\(\{([^}]*)\}\))")))
        return {};
    std::vector<std::string> ids;
    const auto list = found[1].str();
    const std::regex word (R"(\w+)");
    for (std::sregex_iterator id (list.begin(), list.end(), word), end; id != end; ++id)
        ids.push_back (id->str());
    return ids;
}

// The gate's list and the geometry must name the same parameters: a parameter the geometry reads but the
// gate does not know of leaves a still page on its old picture when it changes. Each parameter the geometry
// reads (by id, its host name in lower case) must wake a still page.
TEST_F (PlayedPageTest, EveryParameterTheGeometryReadsWakesAStillPage)
{
    const auto ids = idsTheGeometryReads();
    ASSERT_FALSE (ids.empty()) << "no parameters found in " << TWV_PAGE_GEOMETRY;
    call (ZK::page::function::getPluginState);
    for (const auto& id : ids)
    {
        juce::String name;
        for (auto* parameter : processor->getParameters())
            if (parameter->getName (1024).toLowerCase() == juce::String (id))
                name = parameter->getName (1024);
        ASSERT_TRUE (name.isNotEmpty()) << "the geometry reads " << id << ", which names no host parameter";
        holdThePage();
        automate (name);
        EXPECT_GT (sentOver (2), 0u) << "the geometry reads " << name << " but its change left the page held";
    }
}
} // namespace
} // namespace twv_test
