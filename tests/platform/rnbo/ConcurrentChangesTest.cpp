// Many threads setting one parameter while the incoming queue is full: the newest change waits beside the
// queue (LatestChange), whole, and the next block and the next save take it, once.

#include "TestPatcher.h"

#include "platform/rnbo/RNBO_Engine.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{

using twv_test::LoggedEvent;
using twv_test::TestPatcher;
using Change = RNBO::LatestChange::Change;

// Every field of a change follows from its act, so a change read with fields of another is seen.
Change changeOf (std::uint64_t act)
{
    Change change;
    change.act = act;
    change.time = 0.5 * static_cast<double> (act);
    change.now = act % 2 == 0;
    change.value = 0.001 * static_cast<double> (act);
    change.source = reinterpret_cast<const RNBO::ParameterEventInterface*> (static_cast<std::uintptr_t> (act * 8));
    return change;
}

void expectWhole (const Change& read, std::uint64_t act, const std::string& where)
{
    const Change expected = changeOf (act);
    EXPECT_EQ (read.act, expected.act) << where;
    EXPECT_EQ (read.time, expected.time) << where;
    EXPECT_EQ (read.now, expected.now) << where;
    EXPECT_EQ (read.value, expected.value) << where;
    EXPECT_EQ (read.source, expected.source) << where;
}

// Writers paused at one step of their offer while later changes go through every cell, more than once.
struct Interleaving
{
    const char* name;
    enum Pause
    {
        AfterClaim, // claimed a cell, wrote nothing
        AfterFill,  // wrote its change, has not raised `latest`
    } pause;
    int pausedWriters;
    bool pausedAreNewest; // the paused writers hold the newest acts (else the oldest)
    bool readBetween;     // the lock holder takes the latest change after each later one
};

class StoreInterleaving : public testing::TestWithParam<Interleaving>
{
};

TEST_P (StoreInterleaving, TheNewestChangeIsReadWholeOnceAndNoCellIsLost)
{
    const auto& row = GetParam();
    constexpr auto cells = RNBO::LatestChange::numCells;
    constexpr std::uint64_t later = 2 * cells; // round the cells twice, the last into the first paused writer's cell
                                               // where cells are handed round robin
    const std::uint64_t firstPaused = row.pausedAreNewest ? 1000 : 1;
    const std::uint64_t firstLater = row.pausedAreNewest ? 1 : 1000;

    RNBO::LatestChange store;
    std::vector<std::size_t> claimed;
    for (int w = 0; w < row.pausedWriters; ++w)
    {
        const auto cell = store.tryClaim();
        ASSERT_NE (cell, RNBO::LatestChange::noCell) << "paused writer " << w;
        if (row.pause == Interleaving::AfterFill)
            store.fill (cell, changeOf (firstPaused + w));
        claimed.push_back (cell);
    }
    std::uint64_t taken = 0;
    for (std::uint64_t k = 0; k < later; ++k)
    {
        store.offer (changeOf (firstLater + k));
        if (row.readBetween)
        {
            Change read;
            ASSERT_TRUE (store.read (taken, read)) << "after later change " << k;
            expectWhole (read, firstLater + k, "after later change " + std::to_string (k));
            taken = std::max (taken, read.act);
        }
    }
    for (int w = 0; w < row.pausedWriters; ++w)
    {
        if (row.pause == Interleaving::AfterClaim)
            store.fill (claimed[static_cast<std::size_t> (w)], changeOf (firstPaused + w));
        store.publish (claimed[static_cast<std::size_t> (w)], firstPaused + w);
    }

    const std::uint64_t newest = row.pausedAreNewest ? firstPaused + row.pausedWriters - 1 : firstLater + later - 1;
    Change read;
    if (taken < newest)
    {
        ASSERT_TRUE (store.read (taken, read)) << "the newest change is never whole";
        expectWhole (read, newest, "the newest");
        taken = read.act;
    }
    ASSERT_TRUE (store.read (taken, read));
    EXPECT_EQ (read.act, 0u) << "taken once, it is not there again";

    // Every cell but the newest change's is free again: as many writers as that can be paused at once.
    int free = 0;
    while (free <= static_cast<int> (cells) && store.tryClaim() != RNBO::LatestChange::noCell)
        ++free;
    EXPECT_EQ (free, static_cast<int> (cells) - 1);
}

INSTANTIATE_TEST_SUITE_P (
    Writers, StoreInterleaving,
    testing::Values (
        Interleaving{"OlderPausedAfterClaim", Interleaving::AfterClaim, 1, false, false},
        Interleaving{"OlderPausedAfterFill", Interleaving::AfterFill, 1, false, false},
        Interleaving{"OlderPausedAfterClaimReadBetween", Interleaving::AfterClaim, 1, false, true},
        Interleaving{"NewestPausedAfterClaim", Interleaving::AfterClaim, 1, true, false},
        Interleaving{"NewestPausedAfterFillReadBetween", Interleaving::AfterFill, 1, true, true},
        // As many paused writers as leave one writer a free cell.
        Interleaving{"ManyOlderPausedAfterClaim", Interleaving::AfterClaim,
                     static_cast<int> (RNBO::LatestChange::numCells) - 2, false, true},
        Interleaving{"ManyNewestPausedAfterFill", Interleaving::AfterFill,
                     static_cast<int> (RNBO::LatestChange::numCells) - 2, true, false}),
    [] (const auto& info) { return std::string (info.param.name); });

// Writers on threads of their own, all on one CPU (so that they preempt each other anywhere) or wherever the
// system puts them, in bursts while no block runs and the incoming queue is full.
struct Burst
{
    const char* name;
    int writers;
    bool oneCpu;
};

class ChangesBesideAFullQueue : public testing::TestWithParam<Burst>
{
};

int firstAllowedCpu()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) != 0)
        return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET (cpu, &set))
            return cpu;
    return -1;
}

TEST_P (ChangesBesideAFullQueue, EveryBurstEndsOnItsNewestChangePlayedSavedAndTakenOnce)
{
    const auto& row = GetParam();
    constexpr int bursts = 1000;
    // Long enough for writers on one CPU to preempt each other a few times (no result depends on it).
    constexpr auto burstLength = std::chrono::milliseconds (2);
    const int cpu = row.oneCpu ? firstAllowedCpu() : -1;
    if (row.oneCpu)
    {
        ASSERT_GE (cpu, 0);
    }

    RNBO::CoreObject core (twv_test::makeQuietTestPatcher);
    auto& patch = static_cast<TestPatcher&> (core.getPatcher());
    struct Ignore : RNBO::EventHandler
    {
    } ignore;
    auto side = core.openParameterInterface (RNBO::ParameterEventInterface::Host, &ignore);
    core.prepareToProcess (48000, 16);
    std::vector<float> in (16, 1.0f), out (16);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {out.data(), out.data(), out.data(), out.data()};
    auto block = [&] { core.process (ins, 2, outs, 4, 16); };
    block();

    int wrong = 0, unsaved = 0, waiting = 0, deliveredTwice = 0, bad = 0, burst = 0;
    for (; burst < bursts && bad < 10; ++burst)
    {
        const int before = wrong + unsaved + waiting + deliveredTwice;
        core.takeDroppedEvents();
        while (core.takeDroppedEvents() == 0)
            core.sendMessage (1, 2, 0.0);
        patch.log.clear();

        struct Last
        {
            std::uint64_t act = 0;
            double value = 0;
        };
        std::vector<Last> last (static_cast<std::size_t> (row.writers));
        std::atomic<int> ready{0}, going{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < row.writers; ++w)
            writers.emplace_back (
                [&, w]
                {
                    if (cpu >= 0)
                    {
                        cpu_set_t set;
                        CPU_ZERO (&set);
                        CPU_SET (cpu, &set);
                        pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
                    }
                    ready.fetch_add (1);
                    while (ready.load() < row.writers)
                        std::this_thread::yield();
                    // Until told to stop, so that the writers end together, one of them maybe inside a change.
                    for (long i = 0; i == 0 || !stop.load (std::memory_order_relaxed); ++i)
                    {
                        if (i == 1)
                            going.fetch_add (1);
                        // Distinct values, and distinct from the last burst's.
                        const double value =
                            static_cast<double> ((i * row.writers + w) % 500000 * 2 + burst % 2 + 1) / 1000002.0;
                        const auto act = side->queueParameterValue (TestPatcher::gainIndex, value);
                        last[static_cast<std::size_t> (w)] = {act, value};
                    }
                });
        while (going.load() < row.writers) // however late a loaded machine runs them
            std::this_thread::yield();
        std::this_thread::sleep_for (burstLength);
        stop.store (true);
        for (auto& writer : writers)
            writer.join();
        const auto newest = *std::max_element (last.begin(), last.end(),
                                               [] (const Last& a, const Last& b) { return a.act < b.act; });
        // And every other burst a change of another parameter beside the queue, from this thread: taken in
        // its burst, it must not come again in the next.
        const int modeChangesMade = burst % 2 == 0 ? 1 : 0;
        if (modeChangesMade == 1)
            core.setParameterValue (TestPatcher::modeIndex, burst % 4);

        // A save carried out by a block at its boundary (before the block plays what waits, or after).
        stop.store (false);
        std::thread audio (
            [&]
            {
                while (!stop.load())
                    block();
            });
        const double saved = side->savePresetState()->getSubState ("Gain").getFloat ("value");
        stop.store (true);
        audio.join();
        block();
        block();

        const double plays = patch.values[TestPatcher::gainIndex];
        int gainChanges = 0, modeChanges = 0;
        for (const auto& e : patch.log)
            if (e.kind == LoggedEvent::Parameter)
                ++(e.id == TestPatcher::gainIndex ? gainChanges : modeChanges);
        const auto trace = "burst " + std::to_string (burst);
        if (plays != newest.value || core.getParameterValue (TestPatcher::gainIndex) != newest.value)
        {
            ++wrong;
            ADD_FAILURE() << trace << ": plays " << plays << ", the newest change is " << newest.value;
        }
        if (saved != newest.value)
        {
            ++unsaved;
            ADD_FAILURE() << trace << ": saved " << saved << ", the newest change is " << newest.value;
        }
        if (core.hasWaitingWork())
        {
            ++waiting;
            ADD_FAILURE() << trace << ": something waits for good";
        }
        if (gainChanges != 1 || modeChanges != modeChangesMade)
        {
            ++deliveredTwice;
            ADD_FAILURE() << trace << ": the patch got " << gainChanges << " Gain and " << modeChanges
                          << " Mode changes, of 1 and " << modeChangesMade << " made beside the queue";
        }
        if (wrong + unsaved + waiting + deliveredTwice != before)
            ++bad; // a few are enough to see the fault
    }
    EXPECT_EQ (wrong + unsaved + waiting + deliveredTwice, 0)
        << "in " << burst << " bursts: played wrong " << wrong << ", saved wrong " << unsaved << ", left waiting "
        << waiting << ", delivered other than once " << deliveredTwice;
}

INSTANTIATE_TEST_SUITE_P (Writers, ChangesBesideAFullQueue,
                          testing::Values (Burst{"TwoOnOneCpu", 2, true}, Burst{"ThreeOnOneCpu", 3, true},
                                           Burst{"EightOnOneCpu", 8, true}, Burst{"TwoAnywhere", 2, false},
                                           Burst{"ThreeAnywhere", 3, false}, Burst{"EightAnywhere", 8, false}),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
