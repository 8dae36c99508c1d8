// Counts heap allocations made on the processing thread while a block runs.

#include "TestPatcher.h"
#include "plugin/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

// A place for a debugger's breakpoint when this test fails.
extern "C" __attribute__ ((noinline)) void twvCountedAllocation()
{
    asm volatile("");
}

void* operator new (std::size_t size)
{
    if (counting)
    {
        ++allocations;
        twvCountedAllocation();
    }
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{

// Counts the runtime's calls: process must make none (a handler would post from the audio thread).
struct QuietHandler : RNBO::EventHandler
{
    int pendingCalls = 0;
    void eventsPending() override { ++pendingCalls; }
};

TEST (RuntimeAllocation, ProcessDoesNotAllocateOncePrepared)
{
    RNBO::CoreObject core (twv_test::makeTestPatcher);
    QuietHandler handler;
    auto side = core.openParameterInterface (RNBO::ParameterEventInterface::Asynchronous, &handler);
    core.prepareToProcess (48000, 256);

    std::vector<float> in (256, 0.5f), out[4];
    for (auto& o : out)
        o.assign (256, 0.0f);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};

    // Every kind of event, queued from this (non-processing) state: parameters, messages, a preset.
    auto preset = std::make_shared<RNBO::PatcherState>();
    preset->getSubState ("Gain").add ("value", 0.1);
    for (int block = 0; block < 3; ++block)
    {
        const auto t = core.getCurrentTime();
        side->setParameterValue (twv_test::TestPatcher::gainIndex, 0.2 + 0.1 * block, t + 1.0);
        core.setParameterValue (twv_test::TestPatcher::modeIndex, block, t + 2.0);
        core.sendMessage (1, 2, 3.0, t + 3.0);
        core.sendMessage (1, 2, RNBO::list{1.0, 2.0}, t + 3.0);
        core.sendBangMessage (1, 2, t + 4.0);
        core.queuePresetState (preset, t + 4.0);

        counting = true;
        core.process (ins, 2, outs, 4, 256);
        counting = false;
        EXPECT_EQ (allocations, 0) << "block " << block;
        allocations = 0;
    }
    EXPECT_EQ (handler.pendingCalls, 0);
    EXPECT_TRUE (side->hasPendingEvents()); // the notices are there for the owner's poll
    auto& patcher = static_cast<twv_test::TestPatcher&> (core.getPatcher());
    EXPECT_GE (patcher.log.size(), 18u); // the events really ran inside the counted blocks
}

// A host applies automation on its audio threads, and may run several: the first change a side is given on a
// thread that never set one allocates nothing (not even through the C library, which operator new does not
// see), locks nothing and calls the system for nothing, nor do the next hundred.
TEST (RuntimeAllocation, ChangesOnAFreshThreadAllocateNothingFromTheFirst)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    RNBO::CoreObject core (twv_test::makeTestPatcher);
    QuietHandler handler;
    auto side = core.openParameterInterface (RNBO::ParameterEventInterface::Host, &handler);
    core.prepareToProcess (48000, 256);
    struct Counts
    {
        int allocations = -1, locks = -1, systemCalls = -1;
    } first, next;
    std::thread host (
        [&]
        {
            {
                RealTimeProbe probe;
                side->setParameterValue (twv_test::TestPatcher::gainIndex, 0.25);
                first = {probe.allocations(), probe.locks(), probe.systemCalls()};
            }
            RealTimeProbe probe;
            for (int k = 1; k <= 100; ++k)
                side->setParameterValue (twv_test::TestPatcher::gainIndex, 0.003 * k);
            next = {probe.allocations(), probe.locks(), probe.systemCalls()};
        });
    host.join();
    for (const auto& [counts, which] : {std::pair{first, "the first change"}, std::pair{next, "the next hundred"}})
    {
        EXPECT_EQ (counts.allocations, 0) << which;
        EXPECT_EQ (counts.locks, 0) << which;
        EXPECT_EQ (counts.systemCalls, 0) << which;
    }

    std::vector<float> in (256, 1.0f), out (256);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {out.data(), out.data(), out.data(), out.data()};
    core.process (ins, 2, outs, 4, 256);
    EXPECT_DOUBLE_EQ (core.getParameterValue (twv_test::TestPatcher::gainIndex), 0.3); // they arrived, in order
}

} // namespace
