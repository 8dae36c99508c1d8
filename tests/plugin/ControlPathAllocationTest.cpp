#include "RealTimeProbe.h"
#include "ProcessorFixtures.h"
#include "patch/store/ListTables.h"

#include <string>
#include <thread>
#include <vector>

namespace twv_test
{
namespace
{

// What the blocks run inside the probe did, summed; the signal's k-th stretch goes into each block.
struct ProbedBlocks
{
    int allocations = 0, locks = 0, systemCalls = 0;

    void run (juce::AudioProcessor& processor, juce::AudioBuffer<float>& block, const Signal& signal, int k)
    {
        juce::MidiBuffer midi;
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal.left.data() + (k % 10) * 480, 480);
        RealTimeProbe probe;
        processor.processBlock (block, midi);
        allocations += probe.allocations();
        locks += probe.locks();
        systemCalls += probe.systemCalls();
    }

    void expectNone() const
    {
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (locks, 0);
        EXPECT_EQ (systemCalls, 0);
    }
};

// The real patch: the output section's control paths (Style into the tilt designer, Contour into the EXT
// chain's settings, the contour crossfade) and every signal unit run without allocating, locking or
// calling the system.
TEST (TWVAudioProcessor, ParameterChangesBetweenBlocksAllocateNothingInTheRealPatch)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (48000.0, 480);
    const Signal signal (4800);
    juce::AudioBuffer<float> block (2, 480);
    auto& parameters = processor->getParameters();
    ProbedBlocks blocks;
    for (int k = 0; k < 40; ++k)
    {
        // Parameter changes are queued outside the probe; they take effect inside the next block.
        parameters[static_cast<int> (k % 4)]->setValueNotifyingHost (static_cast<float> ((k * 37) % 100) /
                                                                     100.0f);
        blocks.run (*processor, block, signal, k);
    }
    blocks.expectNone();
}

// A host applies automation on its audio thread (a VST3 host's parameter changes reach the parameter's
// setValueNotifyingHost there), and may run several such threads: the first change on a thread that never
// made one allocates nothing, nor do the next hundred.
TEST (TWVAudioProcessor, HostAutomationOnAFreshThreadAllocatesNothingFromTheFirstChange)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (48000.0, 480);
    auto& parameters = processor->getParameters();
    int first = -1, next = -1;
    std::thread audio (
        [&]
        {
            {
                RealTimeProbe probe;
                parameters[0]->setValueNotifyingHost (0.25f);
                first = probe.allocations();
            }
            RealTimeProbe probe;
            for (int k = 1; k <= 100; ++k)
                parameters[k % 4]->setValueNotifyingHost (static_cast<float> ((k * 37) % 100) / 100.0f);
            next = probe.allocations();
        });
    audio.join();
    EXPECT_EQ (first, 0) << "the first change";
    EXPECT_EQ (next, 0) << "the next hundred";
}

// Only an outside "listin" can hand the patch a list longer than its lists hold: one of 40 values into
// every message box that takes one, each box sent on (a bang, a selection through Sphere, Contour and
// Style), and the blocks that use them, all without allocating.
TEST (TWVAudioProcessor, LongListsFromOutsideAllocateNothingInTheRealPatch)
{
    if (!RealTimeProbe::available())
        GTEST_SKIP() << "the sanitizer's allocator cannot be counted";
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (48000.0, 480);
    auto& core = dynamic_cast<TWVAudioProcessor&> (*processor).getCoreObject();

    std::vector<std::string> boxes{"message_obj-211",        "message_obj-89",
                                   "STORE/message_obj-207",  "STORE/message_obj-5",
                                   "ZUB/message_obj-15",     "p_obj-73/message_obj-3",
                                   "p_obj-65/message_obj-3", "p_obj-47/message_obj-3",
                                   "OUT/message_obj-87",     "OUT/p_obj-71/message_obj-10"};
    for (const auto& store : RNBO::storeTables())
        for (const char* box : RNBO::listStoreBoxNames)
            boxes.push_back (std::string (store.path) + "/" + box);
    RNBO::list longList;
    for (int i = 0; i < 40; ++i)
        longList.push (0.25 * (i % 4));
    const auto listin = RNBO::tagHash ("listin");

    auto& parameters = processor->getParameters();
    std::vector<juce::AudioProcessorParameter*> selectors;
    for (auto* parameter : parameters)
        for (const char* name : {"Sphere", "Contour", "Style"})
            if (parameter->getName (64) == name)
                selectors.push_back (parameter);
    ASSERT_EQ (selectors.size(), 3u);

    const Signal signal (4800);
    juce::AudioBuffer<float> block (2, 480);
    ProbedBlocks blocks;
    for (int k = 0; k < 24; ++k)
    {
        // Queued outside the probe; delivered inside the next block.
        if (k % 8 == 0)
            for (const auto& box : boxes)
                core.sendMessage (listin, RNBO::tagHash (box.c_str()), longList);
        else if (k % 8 == 1)
            for (const auto& box : boxes)
                core.sendBangMessage (listin, RNBO::tagHash (box.c_str()));
        else
            for (auto* selector : selectors)
                selector->setValueNotifyingHost (static_cast<float> ((k * 29) % 100) / 100.0f);
        blocks.run (*processor, block, signal, k);
    }
    blocks.expectNone();
}

} // namespace
} // namespace twv_test
