#include "PageCall.h"
#include "PlayedPage.h"
#include "editor/PageFeed.h"
#include "editor/PageProtocol.h"
#include "editor/PluginState.h"
#include "platform/webview/BridgeCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace twv_test
{
namespace
{
// What the page was sent, one line per event: "param 3=0.25", "state A", "bypass 1", "track T",
// "versioncheck V", "draw".
struct Sent
{
    std::vector<std::string> lines;

    void operator() (const juce::String& eventId, const juce::var& payload)
    {
        if (eventId == ZK::page::event::param)
            lines.push_back (
                "param " + payload.getProperty ("index", {}).toString().toStdString() + "=" +
                juce::String (static_cast<double> (payload.getProperty ("value", {}))).toStdString());
        else if (eventId == ZK::page::event::bypass)
            lines.push_back (std::string ("bypass ") + (payload.getProperty ("isBypassed", {}) ? "1" : "0"));
        else if (eventId == ZK::page::event::draw)
        {
            lines.push_back ("draw");
            lastDrawn = payload.getProperty ("frame", {});
        }
        else
            lines.push_back (eventId.fromFirstOccurrenceOf ("::", false, false).toStdString() + " " +
                             payload.toString().toStdString());
    }

    juce::var lastDrawn; // the number of the last meter snapshot sent
};

constexpr int screenIndex = 7; // a parameter the screen is drawn from

struct Played
{
    Sent sent;
    ZK::PageFeed feed{[this] (const juce::String& id, const juce::var& payload) { sent (id, payload); },
                      [] { return std::optional<juce::var> (juce::JSON::parse (R"({"peak": 0})")); },
                      {screenIndex}};
    // The page is shown and, when `still`, still on the last snapshot it was sent: the meters of silence
    // are not sent again until something the screen is drawn from changes. A page that has not said so
    // draws its meters every frame.
    explicit Played (bool still = true)
    {
        feed.frame (true);
        if (still)
            feed.meters().pageIsStill (sent.lastDrawn);
        feed.frame (true);
        sent.lines.clear();
    }
};

using Step = std::function<void (ZK::PageFeed&)>;
Step seen (bool isSeen)
{
    return [isSeen] (ZK::PageFeed& f) { f.frame (isSeen); };
}
Step parameter (int index, double value)
{
    return [=] (ZK::PageFeed& f) { f.parameter (index, value); };
}

struct FeedCase
{
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> sent;
};

// The page shown (and still unless said otherwise), then the case's steps.
std::vector<std::string> play (const std::vector<Step>& steps, bool still = true)
{
    Played page (still);
    for (const auto& step : steps)
        step (page.feed);
    return page.sent.lines;
}

TEST (PageFeed, AHiddenPageIsSentNothingAndSeenAgainGetsTheNewestOfEveryStreamBeforeItsMeters)
{
    const std::vector<Step> changes{
        parameter (3, 0.25),
        parameter (5, 1.0),
        parameter (3, 0.75),
        [] (ZK::PageFeed& f) { f.state ("A"); },
        [] (ZK::PageFeed& f) { f.state ("B"); },
        [] (ZK::PageFeed& f) { f.bypass (true); },
        [] (ZK::PageFeed& f) { f.track ("T"); },
        [] (ZK::PageFeed& f) { f.versionCheck ("V"); },
    };
    const FeedCase cases[]{
        {"changes while hidden",
         [&]
         {
             std::vector<Step> steps{seen (false)};
             for (const auto& change : changes)
             {
                 steps.push_back (change);
                 steps.push_back (seen (false));
             }
             return steps;
         }(),
         {}},
        {"changes before the page goes, and while it is hidden",
         [&]
         {
             std::vector<Step> steps (changes.begin(), changes.end());
             steps.push_back (seen (false));
             steps.push_back (seen (false));
             steps.push_back (seen (true));
             return steps;
         }(),
         {"param 3=0.75", "param 5=1", "state B", "bypass 1", "versioncheck V", "track T", "draw"}},
        {"hidden first, then changes, then seen",
         [&]
         {
             std::vector<Step> steps{seen (false)};
             steps.insert (steps.end(), changes.begin(), changes.end());
             steps.push_back (seen (false));
             steps.push_back (seen (true));
             return steps;
         }(),
         {"param 3=0.75", "param 5=1", "state B", "bypass 1", "versioncheck V", "track T", "draw"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (play (c.steps), c.sent) << c.what;
}

TEST (PageFeed, AShownPageGetsEachParameterOncePerFrameWithItsNewestValue)
{
    const FeedCase cases[]{
        {"nothing is sent between frames", {parameter (3, 0.1), parameter (3, 0.2), parameter (4, 0.3)}, {}},
        {"a burst within one frame is one event per parameter, with its newest value",
         {parameter (3, 0.1), parameter (4, 0.9), parameter (3, 0.2), parameter (3, 0.3), seen (true)},
         {"param 3=0.3", "param 4=0.9"}},
        {"a value changed and changed back is still sent: the page may hold an older one",
         {parameter (3, 0.1), seen (true), seen (true), parameter (3, 0.5), parameter (3, 0.1), seen (true)},
         {"param 3=0.1", "param 3=0.1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (play (c.steps), c.sent) << c.what;
}

// A frame that would carry only parameters goes every second frame; one that carries the meters (the page
// draws anyway) carries what changed too. The newest value always arrives.
TEST (PageFeed, ParametersAloneGoEverySecondFrameAndRideWithEveryFrameThatDrawsTheMeters)
{
    struct Case
    {
        const char* what;
        bool still;
        std::vector<Step> steps;
        std::vector<std::string> sent;
    };
    const Case cases[]{
        {"still: a change each frame goes every second frame, with the newest value",
         true,
         {parameter (3, 0.1), seen (true), parameter (3, 0.2), seen (true), parameter (3, 0.3), seen (true),
          parameter (3, 0.4), seen (true)},
         {"param 3=0.1", "param 3=0.3"}},
        {"still: the last change goes one frame later, and the page rests on it",
         true,
         {parameter (3, 0.1), seen (true), parameter (3, 0.2), seen (true), seen (true), seen (true)},
         {"param 3=0.1", "param 3=0.2"}},
        {"still: the first change after quiet frames goes at once",
         true,
         {parameter (3, 0.1), seen (true), seen (true), seen (true), parameter (3, 0.2), seen (true)},
         {"param 3=0.1", "param 3=0.2"}},
        {"drawing its meters: each frame carries what changed",
         false,
         {parameter (3, 0.1), seen (true), parameter (3, 0.2), seen (true), parameter (3, 0.3), seen (true)},
         {"param 3=0.1", "draw", "param 3=0.2", "draw", "param 3=0.3", "draw"}},
        {"still, then seen again after a hidden frame: the change goes at once, before the meters",
         true,
         {parameter (3, 0.1), seen (true), parameter (3, 0.2), seen (false), seen (true)},
         {"param 3=0.1", "param 3=0.2", "draw"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (play (c.steps, c.still), c.sent) << c.what;
}

// A still page is sent its meters again with the frame that carries a change of a parameter the screen is
// drawn from, after it; any other parameter leaves it still.
TEST (PageFeed, AStillPageIsSentItsMetersAgainAfterAChangeOfAParameterTheScreenIsDrawnFrom)
{
    struct Case
    {
        int index;
        std::vector<std::string> sent;
    };
    for (const auto& c : {Case{screenIndex, {"param 7=0.5", "draw"}}, Case{screenIndex + 1, {"param 8=0.5"}}})
    {
        Played page;
        page.feed.parameter (c.index, 0.5);
        page.feed.frame (true);
        EXPECT_EQ (page.sent.lines, c.sent) << c.index;
    }
}

// A page still on a picture without sources (no sound) is sent the screen's parameter alone: its meters
// would draw the same picture.
TEST (PageFeed, APageStillWithoutSourcesIsSentAParameterOfTheScreenWithoutItsMeters)
{
    Played page;
    page.feed.meters().pageIsStill (page.sent.lastDrawn, false);
    page.feed.parameter (screenIndex, 0.5);
    page.feed.frame (true);
    EXPECT_EQ (page.sent.lines, (std::vector<std::string>{"param 7=0.5"}));
}

// A page that stops reading (its web view held up) while the host moves a parameter for longer than the
// page's queue holds ends on the host's last value once it reads again, and keeps every other value it
// was sent; the bridge says how many older events it dropped.
TEST (PageFeed, APageWhoseQueueFilledUpEndsOnTheHostsLastValue)
{
    ZK::bridge::BridgeCore bridge{ZK::WebBrowserOptions{}};
    auto& pages = bridge.getPages();
    const auto page = pages.attach (pages.open());
    ASSERT_NE (page, nullptr);
    std::size_t dropped = 0;
    ZK::PageFeed feed{[&] (const juce::String& id, const juce::var& payload)
                      { dropped += bridge.emitEvent (id, payload); },
                      [] { return std::optional<juce::var>(); },
                      {}};
    const auto frames = [&feed]
    {
        for (int frame = 0; frame < ZK::PageFeed::parameterFrames; ++frame)
            feed.frame (true);
    };
    feed.parameter (5, 0.5);
    feed.bypass (true);
    frames();
    constexpr int changes = 1500; // more than a page's queue holds (1,024 events)
    for (int i = 1; i <= changes; ++i)
    {
        feed.parameter (3, i / 10000.0);
        frames();
    }
    feed.parameter (3, 0.75);
    frames();
    EXPECT_GT (dropped, 0u);

    std::map<std::string, std::string> last; // by event (and index), the last value the page read
    std::vector<std::string> taken;
    ASSERT_TRUE (pages.takeMessages (*page, std::chrono::milliseconds (0), taken));
    for (const auto& message : taken)
    {
        const auto event = juce::JSON::parse (juce::String (message));
        const auto payload = event.getProperty ("payload", {});
        const auto id = event.getProperty ("eventId", {}).toString();
        if (id == ZK::page::event::param)
            last["param " + payload.getProperty ("index", {}).toString().toStdString()] =
                payload.getProperty ("value", {}).toString().toStdString();
        else if (id == ZK::page::event::bypass)
            last["bypass"] = payload.getProperty ("isBypassed", {}).toString().toStdString();
    }
    EXPECT_EQ (last, (std::map<std::string, std::string>{{"bypass", "1"}, {"param 3", "0.75"}, {"param 5", "0.5"}}));
}

// The host moves a parameter as an automation lane does, a value before each block, or with its audio
// stopped, with no block at all (JUCE's VST3 client then sets the host parameter itself), while the page is
// hidden and then shown: a hidden page is sent none of it and gets the newest value when seen again, before
// its meters; shown, each frame sends the parameter once; the value it rests on is the host's, the one a new
// page is given, and the one the patch plays once a block has run.
class HostAutomation : public PlayedPageTest, public testing::WithParamInterface<bool>
{
};

TEST_P (HostAutomation, ReachesThePageOncePerFrameOnlyWhenSeenAndRestsOnTheHostsValue)
{
    const bool playing = GetParam();
    constexpr int blockSize = 64;
    processor->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto runBlock = [&]
    {
        block.clear();
        processor->processBlock (block, midi);
    };
    auto* decay = hostParameterNamed (*processor, "Decay");
    ASSERT_NE (decay, nullptr);
    const int decayIndex = decay->getParameterIndex();
    // The page's values of Decay, in the order it was sent them, with what it was sent between them.
    const auto sentSince = [this, decayIndex] (size_t from)
    {
        std::vector<juce::var> values;
        int draws = 0, drawsBeforeFirstValue = -1;
        for (size_t i = from; i < editor->events.size(); ++i)
        {
            const auto& [id, payload] = editor->events[i];
            if (id == ZK::page::event::draw)
                ++draws;
            if (id == ZK::page::event::param &&
                static_cast<int> (payload.getProperty ("index", -1)) == decayIndex)
            {
                if (drawsBeforeFirstValue < 0)
                    drawsBeforeFirstValue = draws;
                values.push_back (payload.getProperty ("value", {}));
            }
        }
        return std::pair (values, drawsBeforeFirstValue);
    };
    // The host's automation: a value (before each block while playing), then the message thread's turn.
    float normalised = 0.2f;
    const auto automate = [&] (int changes)
    {
        for (int i = 0; i < changes; ++i)
        {
            normalised = normalised > 0.8f ? 0.2f : normalised + 0.0137f;
            decay->setValueNotifyingHost (normalised);
            if (playing)
                runBlock();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    call (ZK::page::function::getPluginState);
    ticks (2);
    editor->seen = false;
    ticks (1);
    const auto hiddenFrom = editor->events.size();
    for (int round = 0; round < 5; ++round)
    {
        automate (8);
        ticks (1);
    }
    EXPECT_TRUE (sentSince (hiddenFrom).first.empty()) << "a hidden page was sent Decay";

    editor->seen = true;
    ticks (1);
    const auto [onReturn, drawsFirst] = sentSince (hiddenFrom);
    ASSERT_EQ (onReturn.size(), 1u) << "seen again, the page gets Decay once";
    EXPECT_EQ (drawsFirst, 0) << "the page's meters went before Decay's newest value";
    // The value a new page is given, and the host's value as the host shows it.
    const auto firstStateValue = [&]
    {
        std::ostringstream unknown;
        const auto state = ZK::pluginStateObject (*processor, {"Decay"}, false, {}, unknown);
        return static_cast<double> (state["params"][0]["value"]);
    };
    const auto hostValue = [&] { return decay->convertFrom0to1 (decay->getValue()); };
    EXPECT_EQ (static_cast<double> (onReturn[0]), firstStateValue());
    EXPECT_FLOAT_EQ (static_cast<float> (static_cast<double> (onReturn[0])), hostValue());

    // Shown: many host changes between two frames come as one value per frame.
    const auto shownFrom = editor->events.size();
    const int ticksBefore = editor->ticks;
    for (int round = 0; round < 5; ++round)
    {
        automate (8);
        ticks (1);
    }
    const auto values = sentSince (shownFrom).first;
    EXPECT_GE (values.size(), 1u);
    EXPECT_LE (static_cast<int> (values.size()), editor->ticks - ticksBefore + 1)
        << "the page was sent Decay more often than once a frame";
    ticks (2);
    const auto rest = sentSince (shownFrom).first;
    ASSERT_FALSE (rest.empty());
    const auto shown = static_cast<double> (rest.back());
    EXPECT_EQ (shown, firstStateValue()) << "the page rests on another value than a new page is given";
    EXPECT_FLOAT_EQ (static_cast<float> (shown), hostValue())
        << "the page rests on another value than the host's";
    // Stopped, the patch takes the host's changes in at its next block.
    runBlock();
    EXPECT_NEAR (processor->getCoreObject().getParameterValue (
                     static_cast<RNBO::ParameterIndex> (patchIndex ("Decay"))),
                 shown, 1e-4)
        << "the page rests on another value than the patch plays";
}

INSTANTIATE_TEST_SUITE_P (PlayedPageTest, HostAutomation, testing::Bool(),
                          [] (const testing::TestParamInfo<bool>& info)
                          { return info.param ? "Playing" : "Stopped"; });

// The page edits a knob, and the host sets it back to the value the page was last handed before the
// editor looks again (a host undoing the edit, or automation on its way): the page must be told.
TEST_F (PlayedPageTest, AHostChangeBackToTheValueThePageHadReachesThePageAfterItsOwnEdit)
{
    auto* decay = hostParameterNamed (*processor, "Decay");
    ASSERT_NE (decay, nullptr);
    const int decayIndex = decay->getParameterIndex();
    call (ZK::page::function::getPluginState);
    ticks (2);
    const double handed = decay->convertFrom0to1 (decay->getValue());
    call (ZK::page::function::setParamValue, {decayIndex, handed / 2.0});
    automate ("Decay", handed);
    const auto from = editor->events.size();
    ticks (3);
    std::vector<double> sent;
    for (auto i = from; i < editor->events.size(); ++i)
        if (const auto& [id, payload] = editor->events[i];
            id == ZK::page::event::param && static_cast<int> (payload.getProperty ("index", -1)) == decayIndex)
            sent.push_back (payload.getProperty ("value", {}));
    ASSERT_FALSE (sent.empty()) << "the page still shows its own edit";
    EXPECT_NEAR (sent.back(), handed, 1e-3);
}

// The poll sends the page what differs from what it was last handed, and nothing else. Each row starts from a
// page that a poll has handed Decay at 20, does one thing, and gives the editor its ticks: the Decay values the
// page is sent then, and no other parameter.
//   - The page's state answer counts as handed: the host moves Decay to 60, the page asks for the state (60),
//     and the host sets 20 again before the next poll. The page shows 60 unless it is sent 20.
//   - A NaN the host gives is sent once, not at every poll (NaN differs from itself): as the patch converts it,
//     to the top of Decay's range.
//   - The page's own edit of Decay is followed by the host's value of Decay alone, not of every parameter.
//   - A value polled and held back for a frame goes as the host holds it when the frame goes: the host moves
//     Decay to 60 while the page is hidden (polled, held back), and back to 20 just before the frame that
//     shows the page. The page is never sent the 60 the host no longer holds.
struct PollCase
{
    const char* name;
    std::function<void (PlayedPageTest&, juce::RangedAudioParameter& decay)> act;
    std::vector<std::string> decaySent; // two decimals, "NaN" for a NaN
};

void PrintTo (const PollCase& c, std::ostream* out)
{
    *out << c.name;
}

class ThePoll : public PlayedPageTest, public testing::WithParamInterface<PollCase>
{
};

TEST_P (ThePoll, SendsWhatDiffersFromWhatThePageWasLastHandedAndNothingElse)
{
    auto* decay = hostParameterNamed (*processor, "Decay");
    ASSERT_NE (decay, nullptr);
    const int decayIndex = decay->getParameterIndex();
    const auto asText = [] (const juce::var& value)
    {
        const auto v = static_cast<double> (value);
        return std::isnan (v) ? std::string ("NaN") : juce::String (v, 2).toStdString();
    };
    // Decay's values and the other parameters' indices the page was sent from event `from` on.
    const auto sentSince = [&] (size_t from)
    {
        std::vector<std::string> values;
        std::vector<int> others;
        for (auto i = from; i < editor->events.size(); ++i)
            if (const auto& [id, payload] = editor->events[i]; id == ZK::page::event::param)
            {
                const int index = payload.getProperty ("index", -1);
                if (index == decayIndex)
                    values.push_back (asText (payload.getProperty ("value", {})));
                else
                    others.push_back (index);
            }
        return std::pair (values, others);
    };

    call (ZK::page::function::getPluginState, {"Decay"});
    ticks (2);
    const auto polled = editor->events.size();
    automate ("Decay", 20.0);
    ticks (2);
    ASSERT_EQ (sentSince (polled).first, std::vector<std::string>{"20.00"}) << "the poll did not hand Decay at 20";

    const auto from = editor->events.size();
    GetParam().act (*this, *decay);
    ticks (6);
    const auto [values, others] = sentSince (from);
    EXPECT_EQ (values, GetParam().decaySent);
    EXPECT_TRUE (others.empty()) << others.size() << " other parameters were sent, the first " << others.front();
}

INSTANTIATE_TEST_SUITE_P (
    PlayedPageTest, ThePoll,
    testing::Values (
        PollCase{"AStateAnswerBetweenTwoPolls",
                 [] (PlayedPageTest& page, juce::RangedAudioParameter&)
                 {
                     page.automate ("Decay", 60.0);
                     const auto state = callPageFunction (*page.editor, ZK::page::function::getPluginState, {"Decay"});
                     ASSERT_EQ (state["params"].size(), 1);
                     EXPECT_NEAR (static_cast<double> (state["params"][0]["value"]), 60.0, 1e-3);
                     page.automate ("Decay", 20.0);
                 },
                 {"20.00"}},
        PollCase{"AHostsNaN",
                 [] (PlayedPageTest&, juce::RangedAudioParameter& decay)
                 { decay.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN()); },
                 {"100.00"}},
        PollCase{"APageEdit",
                 [] (PlayedPageTest& page, juce::RangedAudioParameter& decay)
                 { page.call (ZK::page::function::setParamValue, {decay.getParameterIndex(), 30.0}); },
                 {"30.00"}},
        PollCase{"AHostChangeJustBeforeAFrame",
                 [] (PlayedPageTest& page, juce::RangedAudioParameter&)
                 {
                     page.editor->seen = false;
                     page.automate ("Decay", 60.0);
                     page.ticks (2);
                     page.editor->asTheNextFrameGoes = [&page]
                     {
                         page.automate ("Decay", 20.0);
                         page.editor->seen = true;
                     };
                 },
                 {"20.00"}}),
    [] (const testing::TestParamInfo<PollCase>& info) { return info.param.name; });

// The web view's word that the page shows again brings what changed while it was hidden at once, with the
// message loop still: not a frame later, at the editor's next tick.
TEST_F (PlayedPageTest, ThePageSeenAgainGetsWhatChangedMeanwhileAsTheWebViewSaysSoNotAtTheNextTick)
{
    ZK::JuceWebBrowserComponent* view = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<ZK::JuceWebBrowserComponent*> (child))
            view = found;
    ASSERT_NE (view, nullptr);
    ASSERT_NE (view->onSeenChanged, nullptr);

    call (ZK::page::function::getPluginState);
    ticks (2);
    editor->seen = false;
    ticks (1);
    automate ("Decay", 0.7);
    ticks (2);
    const auto hiddenFrom = editor->events.size();
    const auto sentAParameter = [&]
    {
        return std::any_of (editor->events.begin() + static_cast<std::ptrdiff_t> (hiddenFrom),
                            editor->events.end(),
                            [] (const auto& event) { return event.id == ZK::page::event::param; });
    };
    ASSERT_FALSE (sentAParameter()) << "a hidden page was sent Decay";
    editor->seen = true;
    view->onSeenChanged (true);
    EXPECT_TRUE (sentAParameter()) << "the page seen again waits for the next tick";
}

} // namespace
} // namespace twv_test
