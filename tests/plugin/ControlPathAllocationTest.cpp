#include "RealTimeProbe.h"
#include "ProcessorFixtures.h"

namespace twv_test
{
namespace
{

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
    juce::MidiBuffer midi;
    auto& parameters = processor->getParameters();
    int allocations = 0, locks = 0, systemCalls = 0;
    for (int k = 0; k < 40; ++k)
    {
        // Parameter changes are queued outside the probe; they take effect inside the next block.
        parameters[static_cast<int> (k % 4)]->setValueNotifyingHost (static_cast<float> ((k * 37) % 100) /
                                                                     100.0f);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal.left.data() + (k % 10) * 480, 480);
        RealTimeProbe probe;
        processor->processBlock (block, midi);
        allocations += probe.allocations();
        locks += probe.locks();
        systemCalls += probe.systemCalls();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_EQ (systemCalls, 0);
}

} // namespace
} // namespace twv_test
