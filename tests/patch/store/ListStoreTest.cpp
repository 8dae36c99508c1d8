/*
 * Checks ListStore, the six-box list store used both inside STORE and at top level. The tests
 * cover selection by box number and the listin messages that replace a box silently or send it on
 * a bang. They also cover name lookup for its eight tags, set-up restoring the constant tables,
 * and timing: the re-timing to the parent before a send and sample offsets clipped into the
 * current block. StoreFixture links a store to a fake engine and a fake parent at 250 ms, connects
 * a recording outlet, and prepares it at 44.1 kHz with 64-sample blocks. A final test checks the
 * named top-level classes as ordinary child patchers.
 */
#include "patch/store/ListStore.h"
#include "patch/store/TopListStores.h"
#include "tests/patch/store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace RNBO
{
namespace
{

using test::values;

// Shared tag for messages that replace, or on a bang send, one box's list.
const MessageTag listin = tagHash ("listin");

// A store at its place in the patch: linked to an engine, under a parent, its outlet recorded.
struct StoreFixture
{
    // The order is engine link, connect, initialise, set up, prepare. After that, boxes hold their
    // tables and time offsets can be computed.
    explicit StoreFixture (const char* path) : store (path), parent ("parent", log, 250.0)
    {
        store.setEngineAndPatcher (&engine, nullptr);
        store.connect (&parent, &outlet);
        store.initialize();
        store.setupObjects();
        store.prepareToProcess (44100.0, 64, false);
    }

    test::FakeEngine engine;
    test::EventLog log;
    ListStore store;
    test::FakeTimed parent;
    test::RecordingReceiver outlet;
};

TEST (ListStore, SelectionSendsTheBoxOfThatValue)
{
    StoreFixture f ("STORE/t[3]");
    f.store.selectBox (0);
    f.store.selectBox (5);
    f.store.selectBox (3);
    // Boxes 0, 5 and 3 of t[3] hold {100, 15}, {100} and {7, 88}, and each is sent in the order
    // selected.
    EXPECT_EQ (f.outlet.received, (std::vector<std::vector<double>>{{100, 15}, {100}, {7, 88}}));
}

TEST (ListStore, ValuesThatPickNoBoxSendNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A box number must be an integer from 0 to 5. Values such as 2.5 are not truncated and select
    // nothing, and NaN also selects nothing.
    for (const double v : {6.0, -1.0, 2.5, nan})
    {
        StoreFixture f ("STORE/t");
        f.store.selectBox (v);
        EXPECT_TRUE (f.outlet.received.empty()) << v;
    }
}

TEST (ListStore, EmptyBoxesNeverSend)
{
    StoreFixture inner ("STORE/s");
    // After set-up, boxes 4 and 5 of STORE/s are empty. Selecting them, or banging box 5's tag,
    // sends nothing.
    inner.store.selectBox (4);
    inner.store.selectBox (5);
    inner.store.onBangMessage (listin, tagHash ("STORE/s/message_obj-9"), 0.0);
    EXPECT_TRUE (inner.outlet.received.empty());

    // The top-level c has no table, so every box is empty after set-up.
    StoreFixture top ("c"); // no set-up: all six boxes stay empty
    for (double v = 0; v < 6; ++v)
        top.store.selectBox (v);
    top.store.onBangMessage (listin, tagHash ("c/message_obj-38"), 0.0);
    EXPECT_TRUE (top.outlet.received.empty());
}

TEST (ListStore, ListinReplacesABoxWithoutSending)
{
    StoreFixture f ("STORE/s[4]");
    // A number is stored as a one-element list in box 1, and nothing is sent until the box is
    // selected.
    f.store.onNumberMessage (listin, tagHash ("STORE/s[4]/message_obj-5"), 0.0, 7.0);
    EXPECT_TRUE (f.outlet.received.empty());
    EXPECT_EQ (values (f.store.box (1)), std::vector<double>{7});
    f.store.selectBox (1);
    EXPECT_EQ (f.outlet.received, (std::vector<std::vector<double>>{{7}}));

    StoreFixture top ("s");
    // A list can refill box 4 of the top-level s, which set-up leaves empty, and the bang then
    // sends it.
    top.store.onListMessage (listin, tagHash ("s/message_obj-10"), 0.0, list{10, 0, -10, 0});
    top.store.onBangMessage (listin, tagHash ("s/message_obj-10"), 0.0);
    EXPECT_EQ (top.outlet.received, (std::vector<std::vector<double>>{{10, 0, -10, 0}}));
}

TEST (ListStore, MessagesForOtherBoxesOrTagsChangeNothing)
{
    StoreFixture top ("s");
    const list before = top.store.box (0);
    // The box tag must match this store's own path. The same box name under STORE/s is ignored.
    top.store.onNumberMessage (listin, tagHash ("STORE/s/message_obj-38"), 0.0,
                               3.0); // STORE's s, not this one
    // Only listin replaces or sends. valin, even with a valid box tag, is ignored.
    top.store.onNumberMessage (tagHash ("valin"), tagHash ("s/message_obj-38"), 0.0, 3.0);
    top.store.onBangMessage (tagHash ("valin"), tagHash ("s/message_obj-38"), 0.0);
    EXPECT_EQ (top.store.box (0), before);
    EXPECT_TRUE (top.outlet.received.empty());
}

TEST (ListStore, SetUpRestoresTheConstantLists)
{
    StoreFixture f ("STORE/s[7]");
    const list original = f.store.box (0);
    const char* firstBox = "STORE/s[7]/message_obj-38";
    // Checks first that the tag resolves to this store's box 0, so the replacement below really
    // targets it.
    ASSERT_STREQ (f.store.tagToName (tagHash (firstBox)), firstBox);
    f.store.onListMessage (listin, tagHash (firstBox), 0.0, list{1, 2});
    ASSERT_NE (f.store.box (0), original);
    // Running set-up again copies the constant table back over the replaced list.
    f.store.setupObjects();
    EXPECT_EQ (f.store.box (0), original);
}

// The eight names are listin, listout and the six box tags under the store's own path. Tags from
// other stores or paths return nullptr.
TEST (ListStore, KnowsExactlyItsEightNames)
{
    ListStore store ("STORE/s[11]");
    EXPECT_STREQ (store.tagToName (tagHash ("listin")), "listin");
    EXPECT_STREQ (store.tagToName (tagHash ("listout")), "listout");
    EXPECT_STREQ (store.tagToName (tagHash ("STORE/s[11]/message_obj-9")), "STORE/s[11]/message_obj-9");
    EXPECT_EQ (store.tagToName (tagHash ("STORE/s[1]/message_obj-9")), nullptr);
    EXPECT_EQ (store.tagToName (tagHash ("s[11]/message_obj-9")), nullptr);
    // Pins tagHash to a fixed value, so a change to the hash function fails here.
    EXPECT_EQ (tagHash ("listin"), 0x56C3E483u);
}

TEST (ListStore, SendingRetimesTheParentWithTheStoreTimeFirst)
{
    StoreFixture f ("STORE/s[9]");
    f.outlet.log = &f.log;
    f.outlet.name = "outlet";
    f.engine.now = 240.0;
    // Selection first re-times the parent and the store to the parent's 250 ms, above the engine's
    // 240 ms, then sends the box.
    f.store.selectBox (2); // re-timed to the parent's time (250), then sends
    EXPECT_EQ (f.store.getCurrentTime(), 250.0);
    EXPECT_EQ (f.log, (test::EventLog{"sync parent@250", "list outlet"}));
}

TEST (ListStore, TimeOffsetsStayInsideTheBlock)
{
    StoreFixture f ("STORE/s");
    f.engine.now = 1000.0;
    struct Case
    {
        double time;
        int offset;
    };
    // 44.1 samples per ms; blocks of 64.
    for (const Case c :
         {Case{900.0, 0}, Case{1000.0, 0}, Case{1000.5, 22}, Case{1001.0, 44}, Case{1010.0, 63}})
    {
        // The offset is (time − engine now) × 44.1 truncated and clipped to 0..63. 1000.5 ms gives
        // 22.05, so 22. 1010 ms gives 441, clipped to 63. 900 ms is before now, so 0.
        f.store.syncTime (c.time);
        EXPECT_EQ (f.store.sampleOffset(), c.offset) << c.time;
        EXPECT_EQ (f.store.getCurrentTime(), c.time);
    }
}

TEST (ListStore, PrepareTakesRateAndBlockSizeOnlyWhenTheyChange)
{
    StoreFixture f ("STORE/s");
    f.store.prepareToProcess (48000.0, 128, false);
    EXPECT_EQ (f.store.sampleRate(), 48000.0);
    EXPECT_EQ (f.store.maxBlockSize(), 128u);
    // Processing 32 frames makes 32 the block size used for offset clipping.
    f.store.process (nullptr, 0, nullptr, 0, 32);  // block size now 32
    // A repeated prepare with the rate and maximum block size already held changes nothing, so the
    // 32-frame block stands.
    f.store.prepareToProcess (48000.0, 128, true); // same arguments: nothing changes, the block stays 32
    f.engine.now = 0.0;
    // 10 ms at 48 kHz is 480 samples. That exceeds the block, so the offset clips to 31.
    f.store.syncTime (10.0); // 480 samples ahead: clipped to the last sample of a 32-sample block
    EXPECT_EQ (f.store.sampleOffset(), 31);
    // The one 32-frame process advanced the sample counter by 32.
    EXPECT_EQ (f.store.timing().sampleCounter, 32.0);
}

} // namespace
// The top-level stores and those inside STORE are one class on the common child base: a top-level store
// is named by its path, answers for its own boxes only, and is processed like any other child.
TEST (ListStore, TopLevelStoresAreChildrenNamedByTheirPath)
{
    // SphereListS0 is the top-level s. StoreListS is the s inside STORE.
    SphereListS0 top;
    StoreListS inner;
    ChildPatcher& child = top;
    EXPECT_STREQ (child.patchName(), "s");
    EXPECT_STREQ (static_cast<ChildPatcher&> (inner).patchName(), "STORE/s");
    EXPECT_EQ (child.getNumInputChannels(), 0u);
    EXPECT_EQ (child.getNumOutputChannels(), 0u);
    // The top-level store answers only to tags under "s/", not under "STORE/s/".
    EXPECT_STREQ (top.tagToName (tagHash ("s/message_obj-38")), "s/message_obj-38");
    EXPECT_EQ (top.tagToName (tagHash ("STORE/s/message_obj-38")), nullptr);

    test::FakeEngine engine;
    engine.now = 10.0;
    // Linked through the ChildPatcher interface, with the engine at 10 ms.
    child.link (&engine, nullptr, nullptr);
    child.initialize();
    top.setupObjects();
    child.prepareToProcess (48000.0, 32, false);
    // One 32-sample block after preparing moves the counter to 32.
    child.process (nullptr, 0, nullptr, 0, 32);
    EXPECT_EQ (top.timing().sampleCounter, 32.0);
    // Box 0 of the top-level s holds its own table, not the values of STORE/s.
    EXPECT_EQ (values (top.box (0)), (std::vector<double>{-30, 5, 30, 5}));

    // The top-level c has no table: set-up empties what a message put into its boxes.
    ContourList c;
    c.onListMessage (listin, tagHash ("c/message_obj-5"), 0.0, list{1.0, 2.0});
    ASSERT_EQ (values (c.box (1)), (std::vector<double>{1.0, 2.0}));
    // With no table, set-up clears every box, including the one the message filled.
    c.setupObjects();
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_TRUE (c.box (k).empty()) << "box " << k;
}

} // namespace RNBO
