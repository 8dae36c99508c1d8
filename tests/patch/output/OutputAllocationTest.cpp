// The output section's units on the audio thread: settings lists, start-up events and process allocate
// nothing once prepared. Its own program, as the allocation functions are replaced to count.

#include "patch/output/Equaliser.h"
#include "patch/output/Limiter.h"
#include "patch/output/ToneSection.h"
#include "patch/store/LimiterInlets.h"
#include "plugin/AllocationProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace RNBO
{
namespace
{

TEST (OutputUnits, SettingsAndProcessingAllocateNothingOncePrepared)
{
    if (!AllocationProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    constexpr Index block = 256;
    ChildPatcher owner ("OUT", 2, 0, 2);
    owner.initialize();
    owner.prepareToProcess (48000.0, block, true);
    LimiterSection limiter (owner);
    LimiterModeInlet modeInlet (limiter.mode, limiter.lim.muted);
    LimiterSettingsInlet settingsInlet (limiter.lim.settings);
    Equaliser eq (owner);
    ToneSection tone (owner);
    limiter.initialize();
    limiter.lim.setupObjects();
    limiter.lim.allocateBuffers();
    eq.initialize();
    tone.initialize();
    limiter.prepare (48000.0, block, true);
    eq.prepare (48000.0, block, true);
    tone.prepare (48000.0, block, true);
    const list limiterList{0, -1, 5, -0.3, 5, 1500, 1, 2};
    const list bandList{3, 2, 2, 4, 1000, 6, 0.7, 5, 200, 3, 1};
    const list toneList{40, 15000, 2000, -4};
    std::vector<double> a (block, 0.25), b (block, -0.5), c (block), d (block);

    AllocationProbe probe;
    for (int round = 0; round < 3; ++round)
    {
        modeInlet.receiveSettingsList (limiterList);
        settingsInlet.receiveLevels (limiterList);
        settingsInlet.receiveList (limiterList);
        for (auto& band : eq.bands)
        {
            band.routeListToP_obj_32 (bandList);
            band.routeListToP_obj_31 (bandList);
        }
        tone.processClockEvent (0.0, 29237386, false, 0.0);
        tone.onBangMessage (tagHash ("startupbang"), tagHash ("OUT/p_obj-71/loadmess_obj-21"), 0.0);
        tone.onListMessage (tagHash ("listin"), tagHash ("OUT/p_obj-71/message_obj-10"), 0.0, toneList);
        tone.receiveToneList (toneList);
        eq.process (a.data(), b.data(), c.data(), d.data(), block);
        tone.process (c.data(), d.data(), a.data(), b.data(), block);
        limiter.process (a.data(), b.data(), c.data(), d.data(), block);
    }
    EXPECT_EQ (probe.count(), 0);
}

} // namespace
} // namespace RNBO
