#include "patch/store/ListSenders.h"
#include "patch/store/ListStore.h"
#include "tests/patch/store/StoreTestSupport.h"

#include <gtest/gtest.h>

namespace RNBO
{
namespace
{

using test::EventLog;
using test::FakeTimed;
using test::RecordingReceiver;

// Records the route and the settings, and logs each re-timing and each call so their order can be
// asserted.
class StandInPreDiffuser : public PreDiffuserInlet
{
public:
    StandInPreDiffuser (std::string diffuserName, EventLog& sharedLog)
        : name (std::move (diffuserName)), log (sharedLog)
    {
    }

    MillisecondTime getCurrentTime() const override { return time; }
    void syncTime (MillisecondTime t) override
    {
        time = t;
        log.push_back (test::stamp ("sync " + name, t));
    }
    void setRouteSelector (double v) override
    {
        route = v;
        // The route is logged as an integer, so a fractional route would show truncated in the
        // log.
        log.push_back (name + " route " + std::to_string (static_cast<int> (v)));
    }
    void setSetting (int setting, double v) override
    {
        // Logs the setting index, which lets a test see the order in which the settings arrive.
        settings[static_cast<std::size_t> (setting)] = v;
        log.push_back (name + " setting " + std::to_string (setting));
    }

    std::string name;
    EventLog& log;
    MillisecondTime time = 0.0;
    double route = -1.0;
    // -1 marks settings that no list reached. Index 0 is never written by the lists used here.
    std::array<double, 4> settings{-1, -1, -1, -1};
};

// The stores inside STORE send through their senders; STORE is their parent.
struct SenderFixture
{
    EventLog log;
    FakeTimed store{"STORE", log, 40.0};
    FakeTimed top{"top", log, 0.0};

    // Set-up must come before connect, so each store holds its constant tables when a box is
    // selected.
    void setUp (ListStore& s, ListReceiver& sender)
    {
        s.initialize();
        s.setupObjects();
        s.connect (&store, &sender);
    }
};

// t[1] box 4 is [2, -4], so low is 2 and high is -4. The reversed range is kept as given.
TEST (ListSenders, StyleRangesSetHighThenLowAndAOneValueListOnlyTheLow)
{
    SenderFixture f;
    ScaleObject scale;
    ScaleRangeSender sender (scale);
    ListStore store ("STORE/t[1]");
    f.setUp (store, sender);
    store.selectBox (4); // [2, -4]
    EXPECT_EQ (scale.outLow, 2.0);
    EXPECT_EQ (scale.outHigh, -4.0);
    // A one-value list replaces only the low end. The high end stays at −4 from the previous list.
    store.selectBox (5); // [0.707946]
    EXPECT_EQ (scale.outLow, 0.707946);
    EXPECT_EQ (scale.outHigh, -4.0);
}

TEST (ListSenders, StyleExponentComesOnlyFromThreeValueLists)
{
    SenderFixture f;
    ScaleObject scale;
    // With format 0 the box keeps only the integer part of what it is sent.
    NumberBox box (0.0, 0); // truncating format
    double exponent = 1.0;
    StyleRangeSender sender (box, exponent, scale);
    ListStore store ("STORE/t[4]");
    f.setUp (store, sender);

    store.selectBox (0); // [0.75, 0.15, 1.3]
    EXPECT_EQ (exponent, 1.3);
    // The box truncates 0.75 to 0, while the scale takes the untruncated 0.75 and 0.15. The third
    // value becomes the exponent.
    EXPECT_EQ (box.value(), 0.0);
    EXPECT_EQ (scale.outLow, 0.75);
    EXPECT_EQ (scale.outHigh, 0.15);

    // Format 6 keeps decimals, so 23 passes unchanged. A two-value list leaves the exponent at
    // 1.3.
    box.setFormat (6);
    store.selectBox (2); // [23, 44]
    EXPECT_EQ (exponent, 1.3);
    EXPECT_EQ (box.value(), 23.0);
    EXPECT_EQ (scale.outLow, 23.0);
    EXPECT_EQ (scale.outHigh, 44.0);
}

TEST (ListSenders, RouteSelectorReachesTheThreePreDiffusersInOrder)
{
    SenderFixture f;
    StandInPreDiffuser a ("pre-A", f.log), b ("pre-B", f.log), c ("pre-C", f.log);
    // The three pre-diffusers are given in the order in which they must be reached.
    RouteSelectorSender sender (f.store, f.top, {&a, &b, &c});
    ListStore store ("STORE/s");
    f.setUp (store, sender);
    store.syncTime (40.0);
    // Clearing the log keeps only the events caused by the bang.
    f.log.clear();
    // A bang at listin with one of the store's box tags sends that box. Here every pre-diffuser
    // gets route 1, each re-timed just before its route.
    store.onBangMessage (tagHash ("listin"), tagHash ("STORE/s/message_obj-11"), 40.0);
    EXPECT_EQ (f.log, (EventLog{"sync STORE@40", "sync top@40", "sync pre-A@40", "pre-A route 1",
                                "sync pre-B@40", "pre-B route 1", "sync pre-C@40", "pre-C route 1"}));

    // An empty list sends route 0 to every pre-diffuser.
    sender.receiveList ({});
    EXPECT_EQ (a.route, 0.0);
    EXPECT_EQ (c.route, 0.0);
}

TEST (ListSenders, PreDiffuserSettingsFromTheLastElementDown)
{
    SenderFixture f;
    StandInPreDiffuser b ("pre-B", f.log);
    PreDiffuserSettingsSender sender (f.store, f.top, b);
    ListStore store ("STORE/s[2]");
    f.setUp (store, sender);
    // The three values go to settings 1..3. The log shows them set from setting 3 down to 1.
    store.selectBox (2); // [28, 0, 1]
    EXPECT_EQ (b.settings, (std::array<double, 4>{-1, 28, 0, 1}));
    EXPECT_EQ (f.log, (EventLog{"sync STORE@40", "sync top@40", "sync pre-B@40", "pre-B setting 3",
                                "pre-B setting 2", "pre-B setting 1"}));

    f.log.clear();
    // Two values set settings 1 and 2 only, and setting 3 keeps the 1 from before. Called
    // directly, the sender logs four entries.
    sender.receiveList ({5, 6});
    EXPECT_EQ (b.settings, (std::array<double, 4>{-1, 5, 6, 1}));
    EXPECT_EQ (f.log.size(), 4u); // two re-timings, settings 2 and 1 only
}

TEST (ListSenders, EqualiserListsGetTheirBandKeyInFront)
{
    SenderFixture f;
    RecordingReceiver bands;
    list keptInStore;
    // The band key 3 is put in front of each list, and the list is also copied into keptInStore.
    EqBandSender toEq (3, f.store, f.top, bands, &keptInStore);
    ListStore store ("STORE/s[4]");
    f.setUp (store, toEq);
    store.selectBox (0);
    // Box 0 has ten values, and the key makes eleven.
    EXPECT_EQ (bands.received, (std::vector<std::vector<double>>{{3, 2, 2, 6, 7500, 0, 1, 6, 7500, 10, 1}}));
    EXPECT_EQ (keptInStore, store.box (0));
    EXPECT_EQ (f.log.back(), "sync top@40"); // a store is selected at its parent's time

    RecordingReceiver bands1;
    // Without a keep pointer the sender still forwards the list.
    EqBandSender toEq1 (2, f.store, f.top, bands1);
    ListStore store1 ("STORE/s[5]");
    f.setUp (store1, toEq1);
    store1.selectBox (1);
    // Selecting the same box twice sends it twice, so identical selections are not deduplicated.
    store1.selectBox (1);
    EXPECT_EQ (bands1.received,
               (std::vector<std::vector<double>> (2, {2, 2, 2, 4, 500, -5, 1.5, 4, 500, 0, 1})));
}

TEST (ListSenders, RetimedDestinationsTakeTheWholeList)
{
    SenderFixture f;
    FakeTimed out ("OUT", f.log, 5.0), ext ("EXT", f.log, 7.0);
    RecordingReceiver extInlet ("EXT", &f.log);
    list keptInStore;
    // Destinations are re-timed in the given order (top, OUT, EXT), then the whole list goes to
    // extInlet.
    RetimedListSender sender (f.store, {&f.top, &out, &ext}, extInlet, &keptInStore);
    ListStore store ("STORE/c");
    f.setUp (store, sender);
    store.syncTime (40.0);
    store.selectBox (3);
    EXPECT_EQ (extInlet.received,
               (std::vector<std::vector<double>>{{0, 1, 10000, 0.966051, 9, 0.45, 7000, 0.860994}}));
    EXPECT_EQ (keptInStore, store.box (3));
    // OUT and EXT, at 5 ms and 7 ms before, are both moved to 40 ms before the list reaches EXT.
    EXPECT_EQ (f.log, (EventLog{"sync STORE@40", "sync top@40", "sync OUT@40", "sync EXT@40", "list EXT"}));
}

// The top-level stores deliver straight into the top patcher's join parts; the c store has no outlet.
TEST (ListSenders, TopLevelStoresFeedTheirJoinPart)
{
    SenderFixture f;
    RecordingReceiver part3;
    // A top-level store is named by its bare path and has top as its parent.
    ListStore s ("s");
    s.initialize();
    s.setupObjects();
    s.connect (&f.top, &part3);
    s.selectBox (1);
    EXPECT_EQ (part3.received, (std::vector<std::vector<double>>{{-65, 7, 65, 7}}));

    ListStore c ("c");
    c.initialize();
    c.setupObjects();
    // A null outlet is allowed: selections and messages re-time top and deliver nothing.
    c.connect (&f.top, nullptr);
    c.onListMessage (tagHash ("listin"), tagHash ("c/message_obj-38"), 0.0, list{1});
    c.selectBox (0); // sends into nothing
    // Only the two re-timings of top are logged, and no list reaches anything.
    EXPECT_EQ (f.log, (EventLog{"sync top@0", "sync top@0"}));
}

} // namespace
} // namespace RNBO
