/*
 * Tests ChildPatcher's set-up protocol and its forwarding, using subclasses that push strings into
 * a shared Journal. A Recorder built with a ChildPatcher as its owner becomes that patcher's
 * grandchild. The tests show that initialize and setUp run the patcher's own step before each
 * grandchild's step, in construction order, and that prepareToProcess reaches grandchildren only
 * on a new rate or block size or when forced. Composite holds two Leaf children in a ChildList.
 * Messages, tag names, preset state and time events go to the composite first and then to its
 * children in member order.
 */
#include "patch/ChildPatcher.h"

#include "patch/ChildList.h"
#include "platform/rnbo/RNBO_PatcherState.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using RNBO::ChildPatcher;
using RNBO::Index;
using RNBO::TimedObject;

// Records every protocol step of a child and its grandchildren in one journal.
using Journal = std::vector<std::string>;

class Recorder : public TimedObject
{
public:
    // Passing the owner to TimedObject registers this object with it. The journal is held by
    // reference, so it must outlive the recorder.
    Recorder (ChildPatcher& owner, Journal& journal, std::string name)
        : TimedObject (owner), log (journal), tag (std::move (name))
    {
    }
    void initializeMembers() override { log.push_back (tag + ".init"); }
    void setupObjects() override { log.push_back (tag + ".setup"); }
    void prepare (RNBO::SampleRate rate, Index maxBlockSize) override
    {
        log.push_back (tag + ".prepare " + std::to_string (static_cast<int> (rate)) + " " +
                       std::to_string (maxBlockSize));
    }

private:
    Journal& log;
    std::string tag;
};

class Parent : public ChildPatcher
{
public:
    explicit Parent (Journal& journal) : ChildPatcher ("parent", {1, 1, 2}), log (journal) {}
    void setupObjects() override { log.push_back ("objects"); }

    // log is declared before first and second, so it is already bound when their initializers pass
    // it on.
    Journal& log;
    Recorder first{*this, log, "a"};
    Recorder second{*this, log, "b"};

protected:
    void initializeMembers() override { log.push_back ("members"); }
};

TEST (ChildProtocol, SetUpRunsTheChildsStepThenItsGrandchildrenInConstructionOrder)
{
    Journal log;
    Parent parent (log);
    parent.initialize();
    parent.setUp();
    // "members" and "objects" are Parent's own steps. Each runs before the grandchildren's
    // matching step, and a comes before b in declaration order.
    EXPECT_EQ (log, (Journal{"members", "a.init", "b.init", "objects", "a.setup", "b.setup"}));
}

TEST (ChildProtocol, GrandchildrenArePreparedOnlyWhenRateOrBlockSizeChangesOrTheCallerForces)
{
    struct Case
    {
        double rate;
        Index block;
        bool force;
        bool prepares;
    };
    const Case cases[] = {
        {48000.0, 256, false, true},  // first prepare
        {48000.0, 256, false, false}, // nothing changed
        {48000.0, 256, true, true},   // forced
        {96000.0, 256, false, true},  // new rate
        {96000.0, 64, false, true},   // new block size
    };
    Journal log;
    Parent parent (log);
    parent.initialize();
    for (const auto& c : cases)
    {
        log.clear();
        // The same parent is prepared again for each case, so each case is judged against the rate
        // and block size left by the case before it.
        parent.prepareToProcess (c.rate, c.block, c.force);
        const std::string expected =
            ".prepare " + std::to_string (static_cast<int> (c.rate)) + " " + std::to_string (c.block);
        if (c.prepares)
            EXPECT_EQ (log, (Journal{"a" + expected, "b" + expected})) << c.rate << " " << c.block;
        else
            EXPECT_TRUE (log.empty()) << c.rate << " " << c.block;
    }
}

TEST (ChildProtocol, AChildRefusesMoreGrandchildrenThanItCanForward)
{
    Journal log;
    Parent parent (log); // owns two already
    std::vector<std::unique_ptr<Recorder>> extra;
    // The loop starts at 2 because Parent already owns two recorders, so it fills the parent
    // exactly to maxGrandchildren.
    for (std::size_t g = 2; g < ChildPatcher::maxGrandchildren; ++g)
        extra.push_back (std::make_unique<Recorder> (parent, log, "x"));
    // The first recorder past the limit throws from its constructor.
    EXPECT_THROW (Recorder (parent, log, "one too many"), std::length_error);
}

// A child that writes the messages it reacts to, with its name and time, into the shared journal.
class JournalingChild : public ChildPatcher
{
public:
    JournalingChild (const char* name, Journal& journal) : ChildPatcher (name, {0, 0, 0}), log (journal) {}

    Journal& log;

protected:
    // The tags whose messages the class reacts to itself.
    virtual bool reactsTo (RNBO::MessageTag) const { return true; }

    // The second tag argument is ignored, and the value is recorded truncated to int, so 7.0
    // becomes "7".
    void handleNumber (RNBO::MessageTag tag, RNBO::MessageTag, RNBO::ParameterValue v) override
    {
        record ("number", tag, std::to_string (static_cast<int> (v)));
    }
    void handleList (RNBO::MessageTag tag, RNBO::MessageTag, const RNBO::list& v) override
    {
        // A list is recorded by its length, so {1.0, 2.0} gives "2".
        record ("list", tag, std::to_string (v.size()));
    }
    void handleBang (RNBO::MessageTag tag, RNBO::MessageTag) override { record ("bang", tag, ""); }

private:
    void record (const std::string& what, RNBO::MessageTag tag, const std::string& value)
    {
        // Filtering through reactsTo lets a subclass choose which tags it reports. The entry ends
        // with the current time truncated to whole milliseconds.
        if (reactsTo (tag))
            log.push_back (std::string (patchName()) + " " + what + " " + std::to_string (tag) + " " + value +
                           " at " + std::to_string (static_cast<int> (getCurrentTime())));
    }
};

// A leaf: it also writes its preset loads, and knows names of its own.
class Leaf : public JournalingChild
{
public:
    using JournalingChild::JournalingChild;

    // Each leaf saves its own name under "saved", so a load shows which child's state came back to
    // it.
    void savePresetState (RNBO::PatcherState& state) override { state.add ("saved", patchName()); }
    void loadPresetState (RNBO::MillisecondTime time, const RNBO::PatcherState& state) override
    {
        log.push_back (std::string (patchName()) + " loads " + state.getString ("saved") + " at " +
                       std::to_string (static_cast<int> (time)));
    }

protected:
    const char* ownName (RNBO::MessageTag tag) override
    {
        // Each leaf knows tag 1 by its own name; only the second knows tag 2.
        if (tag == 1 || (tag == 2 && std::string (patchName()) == "second"))
            return patchName();
        // Tag 3 gives an empty string, which tagToName must treat as no name; every other unknown
        // tag gives nullptr.
        return tag == 3 ? "" : nullptr;
    }
};

// A composite that only declares its children and reacts to tag 9 itself.
class Composite : public JournalingChild
{
public:
    // The check runs only after both Listed members below are constructed.
    explicit Composite (Journal& journal) : JournalingChild ("composite", journal) { children.checkComplete(); }

    // children is declared before first and second so that it exists when they register.
    RNBO::ChildList<ChildPatcher, 2> children{*this};
    // Listed hands "first" and log on to the Leaf it holds.
    RNBO::Listed<Leaf> first{children, "first", log};
    RNBO::Listed<Leaf> second{children, "second", log};

protected:
    // The composite reports only tag 9; for tag 4 only the leaves write entries.
    bool reactsTo (RNBO::MessageTag tag) const override { return tag == 9; }
    const char* ownName (RNBO::MessageTag tag) override { return tag == 9 ? "composite" : nullptr; }
};

TEST (ChildForwarding, EveryMessageReachesTheCompositeFirstThenEachChildInMemberOrderAtItsTime)
{
    struct Case
    {
        const char* kind;
        // A captureless lambda converts to this function pointer, which lets each case send its
        // own kind of message.
        void (*send) (ChildPatcher&, RNBO::MessageTag, RNBO::MillisecondTime);
        const char* value;
    };
    const Case cases[] = {
        {"number", [] (ChildPatcher& c, RNBO::MessageTag t, RNBO::MillisecondTime time) { c.onNumberMessage (t, 0, time, 7.0); }, "7"},
        {"list", [] (ChildPatcher& c, RNBO::MessageTag t, RNBO::MillisecondTime time) { c.onListMessage (t, 0, time, RNBO::list{1.0, 2.0}); }, "2"},
        {"bang", [] (ChildPatcher& c, RNBO::MessageTag t, RNBO::MillisecondTime time) { c.onBangMessage (t, 0, time); }, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        Journal log;
        Composite composite (log);
        // Tag 9 is sent at time 12 and tag 4 at time 30. The expected journal has the composite's
        // entry before its children's entries, each stamped with its send time.
        c.send (composite, 9, 12.0);
        c.send (composite, 4, 30.0);
        const std::string k = c.kind, v = c.value;
        EXPECT_EQ (log, (Journal{"composite " + k + " 9 " + v + " at 12", "first " + k + " 9 " + v + " at 12",
                                 "second " + k + " 9 " + v + " at 12", "first " + k + " 4 " + v + " at 30",
                                 "second " + k + " 4 " + v + " at 30"}));
    }
}

TEST (ChildForwarding, ANameIsTheCompositesOwnElseTheFirstChildsThatKnowsItElseNone)
{
    Journal log;
    Composite composite (log);
    EXPECT_STREQ (composite.tagToName (9), "composite");
    EXPECT_STREQ (composite.tagToName (1), "first");
    EXPECT_STREQ (composite.tagToName (2), "second");
    EXPECT_EQ (composite.tagToName (3), nullptr); // an empty name counts as none
    // Tag 5 is known to neither the composite nor a leaf.
    EXPECT_EQ (composite.tagToName (5), nullptr);
}

TEST (ChildForwarding, ChildrenSaveUnderTheirNamesAndLoadFromThereInMemberOrder)
{
    Journal log;
    Composite composite (log);
    RNBO::PatcherState state;
    composite.savePresetState (state);
    // All child states sit under the single sub-state "__sps", keyed by each child's name in
    // member order.
    EXPECT_EQ (state.names(), std::vector<std::string>{"__sps"});
    EXPECT_EQ (state.getSubState ("__sps").names(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ (state.getSubState ("__sps").getSubState ("second").getString ("saved"), "second");

    composite.loadPresetState (25.0, state);
    // The load time of 25 reaches each child unchanged.
    EXPECT_EQ (log, (Journal{"first loads first at 25", "second loads second at 25"}));
}

TEST (ChildForwarding, ALeafKeepsNoChildStatesAndTimeEventsStillReTimeIt)
{
    Journal log;
    Composite composite (log);
    // onTempo's first argument becomes every child's current time, and onBufferUpdate at 45
    // re-times the children again.
    composite.onTempo (40.0, 120.0);
    EXPECT_EQ (composite.first.getCurrentTime(), 40.0);
    EXPECT_EQ (composite.second.getCurrentTime(), 40.0);
    composite.onBufferUpdate (0, 45.0);
    EXPECT_EQ (composite.second.getCurrentTime(), 45.0);

    class Plain : public ChildPatcher
    {
    public:
        Plain() : ChildPatcher ("plain", {0, 0, 0}) {}
    } plain;
    RNBO::PatcherState state;
    plain.savePresetState (state);
    // A ChildPatcher with no children writes nothing, not even the "__sps" sub-state.
    EXPECT_TRUE (state.isEmpty());
}

} // namespace
