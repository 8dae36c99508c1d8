/*
 * Tests how the processor reports its reverb tail to the host through getTailLengthSeconds. Each
 * test builds a processor from the embedded patch description, presets, binary data and patcher
 * factory, then sets host parameters through their normalized values. The second test calls
 * reportTail by hand after each change. The third leaves the pickup to the message loop and only
 * pumps dispatch. ChangeListener counts every audioProcessorChanged call, so the expected counts
 * add up across steps rather than starting fresh per step.
 */
#include "ProcessorFixtures.h"
#include "patch/TopPatcherFactory.h"
#include "patch/top/PatchParameters.h"
#include "patch/top/PatcherData.h"

#include <gtest/gtest.h>

namespace twv_test
{
namespace
{

std::unique_ptr<TWVAudioProcessor> makeEmbeddedProcessor()
{
    return std::make_unique<TWVAudioProcessor> (RNBO::patcherDescription(), RNBO::patcherPresets(),
                                                RNBO::BinaryDataImpl(), RNBO::topPatcherFactory());
}

// Counts every change the host is told about, whatever its flags.
struct ChangeListener : juce::AudioProcessorListener
{
    // Raised only by audioProcessorChanged; parameter changes themselves are ignored, so the count
    // reflects tail notices and not slider moves.
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
};

// Converts a value in the parameter's own units into the 0..1 range the host uses, so Decay 100
// means the top of its range. The ASSERT_NE returns only from this helper and leaves the calling
// test running.
void setHostValue (TWVAudioProcessor& processor, RNBO::ParameterIndex index, float value)
{
    auto* parameter = processor.getHostParameter (index);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (TailReport, TheDefaultProgramReportsAWholeNumberOfSecondsBeforeAnyTimerRuns)
{
    auto processor = makeEmbeddedProcessor();
    const double tail = processor->getTailLengthSeconds();
    EXPECT_GT (tail, 1.0);
    EXPECT_EQ (tail, std::ceil (tail));
}

TEST (TailReport, DecayChangesTheTailAndTheHostIsToldOncePerChange)
{
    auto processor = makeEmbeddedProcessor();
    ChangeListener listener;
    processor->juce::AudioProcessor::addListener (&listener);
    const double atDefault = processor->getTailLengthSeconds();

    struct Step
    {
        RNBO::ParameterIndex parameter;
        float value;
        int expectedChanges;
        int expectedDirection; // of the tail against the default: -1 shorter, 0 equal, 1 longer
    };
    // expectedChanges is a running total. The repeated Decay 100 and the Amount change keep it at
    // 1, and each later step that moves the tail raises it by one. Decay 50 gives direction 0, so
    // its tail equals the default program's.
    const Step steps[] = {
        {RNBO::param::Decay, 100.0f, 1, 1},
        {RNBO::param::Decay, 100.0f, 1, 1}, // same value again: nothing new to tell
        {RNBO::param::Amount, 20.0f, 1, 1}, // does not shape the tail
        {RNBO::param::Decay, 0.0f, 2, -1},
        {RNBO::param::Decay, 50.0f, 3, 0},
        {RNBO::param::Size_Std, 100.0f, 4, 1},
    };
    for (const auto& step : steps)
    {
        setHostValue (*processor, step.parameter, step.value);
        processor->reportTail();
        const double tail = processor->getTailLengthSeconds();
        EXPECT_EQ (listener.changes, step.expectedChanges) << step.parameter << " = " << step.value;
        const int direction = tail > atDefault ? 1 : tail < atDefault ? -1 : 0;
        EXPECT_EQ (direction, step.expectedDirection) << step.parameter << " = " << step.value;
    }
    processor->juce::AudioProcessor::removeListener (&listener);
}

TEST (TailReport, TheMessageThreadPicksUpAChangeWithoutBeingAsked)
{
    auto processor = makeEmbeddedProcessor();
    ChangeListener listener;
    processor->juce::AudioProcessor::addListener (&listener);
    // The patch's own start-up notices first, so that none of them moves Decay back while the loop runs.
    processor->drainEvents();
    const double before = processor->getTailLengthSeconds();
    setHostValue (*processor, RNBO::param::Decay, 100.0f);
    // Pumps up to 100 rounds of 20 ms, about two seconds. It stops as soon as the first notice
    // arrives, and reportTail is never called by the test.
    for (int i = 0; i < 100 && listener.changes == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_GT (processor->getTailLengthSeconds(), before);
    processor->juce::AudioProcessor::removeListener (&listener);
}

} // namespace
} // namespace twv_test
