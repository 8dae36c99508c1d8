// The output section's units on the audio thread: settings lists, start-up events and process allocate
// nothing once prepared. Its own program, as the allocation functions are replaced to count.

#include "patch/output/Equaliser.h"
#include "patch/output/Limiter.h"
#include "patch/output/ToneSection.h"
#include "plugin/RealTimeProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace RNBO
{
namespace
{

// Every unit is constructed in one owning patcher and fully prepared at 48 kHz before the probe
// exists, so only what happens inside the probe's lifetime is counted: repeated settings lists,
// start-up events and processing.
TEST (OutputUnits, SettingsAndProcessingAllocateNothingOncePrepared)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    constexpr Index block = 256;
    ChildPatcher owner ("OUT", {2, 0, 2});
    LimiterSection limiter (owner);
    Equaliser eq (owner);
    ToneSection tone (owner);
    owner.initialize();
    owner.setUp();
    owner.prepareToProcess (48000.0, block, true);
    const list limiterList{0, -1, 5, -0.3, 5, 1500, 1, 2};
    const list bandList{3, 2, 2, 4, 1000, 6, 0.7, 5, 200, 3, 1};
    const list toneList{40, 15000, 2000, -4};
    std::vector<double> a (block, 0.25), b (block, -0.5), c (block), d (block);

    RealTimeProbe probe;
    // Three rounds deliver the same lists and events again, so a second or third delivery must
    // reuse storage the first one already holds.
    for (int round = 0; round < 3; ++round)
    {
        limiter.receiveSettings (limiterList, 0.0);
        // Each band receives the same list on both its output side and its input side.
        for (auto& band : eq.bands)
        {
            band.routeOutputSide (bandList);
            band.routeInputSide (bandList);
        }
        tone.processClockEvent (0.0, 29237386, false, 0.0);
        tone.onBangMessage (tagHash ("startupbang"), tagHash ("OUT/p_obj-71/loadmess_obj-21"), 0.0);
        tone.onListMessage (tagHash ("listin"), tagHash ("OUT/p_obj-71/message_obj-10"), 0.0, toneList);
        tone.receiveToneList (toneList);
        // The buffers are chained. The equaliser reads a and b into c and d, the tone section
        // reads c and d back into a and b, and the limiter reads a and b into c and d, so each
        // unit takes the previous unit's output without any extra buffer.
        const double* ab[2] = {a.data(), b.data()};
        const double* cd[2] = {c.data(), d.data()};
        double* abOut[2] = {a.data(), b.data()};
        double* cdOut[2] = {c.data(), d.data()};
        eq.process (ab, cdOut, block);
        tone.process (cd, abOut, block);
        limiter.process (ab, cdOut, block);
    }
    // Zero means no allocation at all over the three rounds; a single one fails the test.
    EXPECT_EQ (probe.allocations(), 0);
}

} // namespace
} // namespace RNBO
