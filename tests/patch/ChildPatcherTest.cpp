#include "patch/ChildPatcher.h"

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
    for (std::size_t g = 2; g < ChildPatcher::maxGrandchildren; ++g)
        extra.push_back (std::make_unique<Recorder> (parent, log, "x"));
    EXPECT_THROW (Recorder (parent, log, "one too many"), std::length_error);
}

} // namespace
