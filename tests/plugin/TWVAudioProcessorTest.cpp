#include "ProcessorFixtures.h"
#include "patch/PatchRandom.h"
#include "plugin/Latency.h"
#include "submodules/zub/CarriedHrirRates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

namespace twv_test
{
namespace
{

TEST (TWVAudioProcessor, AcceptsMonoOrStereoInWithStereoOutOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        {Set::mono(), Set::stereo(), true},           {Set::stereo(), Set::stereo(), true},
        {Set::disabled(), Set::stereo(), false},      {Set::stereo(), Set::mono(), false},
        {Set::create5point1(), Set::stereo(), false}, {Set::stereo(), Set::create5point1(), false},
    };
    auto processor = makeProcessor();
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (TWVAudioProcessor, ReportsPatchLatencyPlusTheAdaptersDelayOnlyWhenItChanges)
{
    struct Step
    {
        double rate;
        int hostBlock;
        int latency;
        int notices; // host notices so far
    };
    const Step steps[] = {
        {48000.0, 512, 443, 1},       {48000.0, 512, 443, 1}, // repeated: nothing new
        {44100.0, 512, 439, 2},       {96000.0, 512, 487, 3},       {48000.0, 480, 427 + 511, 4},
        {44100.0, 441, 404 + 511, 5}, {48000.0, 480, 427 + 511, 6}, {48000.0, 480, 427 + 511, 6},
    };
    auto processor = makeProcessor();
    LatencyListener listener;
    processor->juce::AudioProcessor::addListener (&listener);
    for (const auto& s : steps)
    {
        processor->prepareToPlay (s.rate, s.hostBlock);
        EXPECT_EQ (processor->getLatencySamples(), s.latency) << s.rate << " Hz, " << s.hostBlock;
        EXPECT_EQ (listener.latencyChanges, s.notices) << s.rate << " Hz, " << s.hostBlock;
    }
    processor->juce::AudioProcessor::removeListener (&listener);
}

TEST (TWVAudioProcessor, PrimesOnlyWhenTheRateOrBlockSizeChanges)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 480);
    EXPECT_EQ (patchLog.processCalls, 100 * 480 / 512); // 100 host blocks of silence in 512-sample blocks
    EXPECT_EQ (patchLog.lastBlock, 512u);
    EXPECT_EQ (patchLog.loudestInput, 0.0);

    processor->prepareToPlay (48000.0, 480);
    EXPECT_EQ (patchLog.processCalls, 93);

    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (patchLog.processCalls, 93 + 94);

    processor->prepareToPlay (96000.0, 512); // the rate alone
    EXPECT_EQ (patchLog.processCalls, 93 + 94 + 188);
}

// Prepared for a power of two, short host blocks among full ones pass as the full ones do: no delay
// of their own and no change to the latency the host was told.
TEST (TWVAudioProcessor, ShortBlocksAmongFullOnesPassWithoutDelayAndKeepTheLatency)
{
    auto processor = makeProcessor();
    LatencyListener listener;
    processor->prepareToPlay (48000.0, 512);
    processor->juce::AudioProcessor::addListener (&listener);
    const Signal signal (4000);

    const auto out = render (*processor, signal, {512, 512, 100, 512, 512, 1, 512, 300});
    expectDelayed (out[0], signal.left, 0);
    expectDelayed (out[1], signal.right, 0);
    EXPECT_EQ (patchLog.lastBlock, 300u);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (250); // past any timer
    EXPECT_EQ (processor->getLatencySamples(), 443);
    EXPECT_EQ (listener.latencyChanges, 0);
    processor->juce::AudioProcessor::removeListener (&listener);
}

TEST (TWVAudioProcessor, IrregularAndOversizedHostBlocksComeOutWithTheReportedDelay)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (44100.0, 441);
    const int delay = processor->getLatencySamples() - ZK::computeLatencySamples (44100.0, 441);
    ASSERT_EQ (delay, 511);

    const Signal signal (6000);
    const auto out = render (*processor, signal, {441, 17, 0, 441, 1, 1000, 300, 441, 2000, 441});
    expectDelayed (out[0], signal.left, delay);
    expectDelayed (out[1], signal.right, delay);
    EXPECT_EQ (patchLog.lastBlock, 512u);
}

TEST (TWVAudioProcessor, DoublesAMonoInput)
{
    auto processor = makeProcessor();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (48000.0, 256);

    Signal signal (512);
    juce::FloatVectorOperations::fill (signal.right.data(), 0.9f, 512); // what a host leaves in channel 1
    const auto out = render (*processor, signal, {256, 256});
    expectDelayed (out[0], signal.left, 0);
    expectDelayed (out[1], signal.left, 0);
}

TEST (TWVAudioProcessor, AnEmptyHostBlockChangesNothing)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 480);
    float left[4] = {0.1f, 0.2f, 0.3f, 0.4f}, right[4] = {-0.1f, -0.2f, -0.3f, -0.4f};
    float* channels[] = {left, right};
    juce::AudioBuffer<float> empty (channels, 2, 0);
    juce::MidiBuffer midi;
    const int callsBefore = patchLog.processCalls;
    processor->processBlock (empty, midi);
    EXPECT_EQ (left[0], 0.1f);
    EXPECT_EQ (right[3], -0.4f);
    EXPECT_EQ (patchLog.processCalls, callsBefore);

    // The stream goes on as if the empty block had not been there.
    const Signal signal (960);
    const auto out = render (*processor, signal, {480, 480});
    expectDelayed (out[0], signal.left, 511);
}

TEST (TWVAudioProcessor, ProgramsAreHiddenFromTheHostAndShiftedForTheEditor)
{
    const auto presets = nlohmann::json::parse (R"([{"name":"Factory/Default","preset":{}},
                                                    {"name":"Factory/Hall","preset":{}}])");
    struct Case
    {
        nlohmann::json presets;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {presets, 0, "Factory/Default"},
        {presets, 1, "Factory/Hall"},
        {presets, 2, ""},
        {presets, -1, "inital"},
        {presets, -2, ""},
        {nlohmann::json::array(), 0, "Default"},
        {nlohmann::json::array(), -1, "inital"},
        {nlohmann::json::array(), 1, ""},
        {nlohmann::json::object(), 0, "Default"},
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (c.presets);
        EXPECT_EQ (processor->getNumPrograms(), 0);
        EXPECT_EQ (processor->getProgramName (c.index), juce::String (c.name))
            << c.presets.dump() << " " << c.index;
    }
}

const char* const twoPresets =
    R"([{"name":"Factory/Default","preset":{}}, {"name":"Factory/Hall","preset":{}}])";

TEST (TWVAudioProcessor, KeepsTheFirstPresetAsDefault)
{
    auto withPresets = makeProcessor (nlohmann::json::parse (twoPresets));
    EXPECT_NE (withPresets->getDefaultPreset(), nullptr);
    EXPECT_EQ (withPresets->getCurrentProgram(), -1); // the adapter starts at its initial state

    auto without = makeProcessor (nlohmann::json::object());
    EXPECT_EQ (without->getDefaultPreset(), nullptr);
    EXPECT_TRUE (without->pluginData.programValues.isVoid());
    EXPECT_EQ (without->getCurrentProgram(), 0);
}

// The processor shows the host no programs; the editor still selects presets by its own index.
TEST (TWVAudioProcessor, SelectsFactoryPresetsByEditorIndex)
{
    auto processor = makeProcessor (nlohmann::json::parse (twoPresets));
    processor->setCurrentProgram (1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    processor->setCurrentProgram (-1);
    EXPECT_EQ (processor->getCurrentProgram(), -1);
}

TEST (TWVAudioProcessor, TheProgramRecordStartsAtTheFactoryDefaultAndReadsMissingMembersAsEmpty)
{
    auto processor = makeProcessor();
    EXPECT_EQ (juce::JSON::toString (processor->getProgramVar(), true),
               R"({"type": 0, "index": 0, "name": "Factory/Default", "values": null})");

    processor->setProgramFromVar (
        juce::JSON::parse (R"({"type": 1, "name": "User/Warm", "values": {"Decay": 2.5}})"));
    EXPECT_EQ (juce::JSON::toString (processor->getProgramVar(), true),
               R"({"type": 1, "index": 0, "name": "User/Warm", "values": {"Decay": 2.5}})");

    processor->setProgramFromVar (juce::var ("not an object"));
    EXPECT_EQ (processor->pluginData.programType, 0);
    EXPECT_EQ (processor->pluginData.programName, juce::String());
    EXPECT_TRUE (processor->pluginData.programValues.isVoid());
}

TEST (TWVAudioProcessor, TrackNameIsFlaggedOnlyWhenItChanges)
{
    auto processor = makeProcessor();
    juce::AudioProcessor::TrackProperties properties;
    properties.name = "Vocals";
    processor->updateTrackProperties (properties);
    EXPECT_TRUE (processor->trackData.changed.load());
    processor->updateTrackProperties (properties);
    EXPECT_FALSE (processor->trackData.changed.load());

    EXPECT_EQ (juce::JSON::toString (processor->trackData.toVar(), true),
               R"({"name": "Vocals", "numOutputChannels": 0, "numInputChannels": 0})");
}

TEST (TWVAudioProcessor, TheSetLatencyMessageSetsTheLatency)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    LatencyListener listener;
    processor->juce::AudioProcessor::addListener (&listener);
    using Message = RNBO::MessageEvent;
    processor->messageEventArrived (
        Message (RNBO::tagHash ("setlatency"), 0, 0.0, Message::Type::Number, 1234.9));
    EXPECT_EQ (processor->getLatencySamples(), 1234);
    processor->messageEventArrived (
        Message (RNBO::tagHash ("setlatency"), 0, 0.0, Message::Type::Number, 1234.0));
    processor->messageEventArrived (Message (RNBO::tagHash ("latency"), 0, 0.0, Message::Type::Number, 7.0));
    processor->messageEventArrived (Message (RNBO::tagHash ("setlatency"), 0, 0.0, Message::Type::Bang, 7.0));
    EXPECT_EQ (processor->getLatencySamples(), 1234);
    EXPECT_EQ (listener.latencyChanges, 1);
    processor->juce::AudioProcessor::removeListener (&listener);
}

TEST (TWVAudioProcessor, TheVersionReplyIsTakenOnce)
{
    auto processor = makeProcessor();
    processor->setVersionCheckResult (R"({"status":"success"})");
    EXPECT_EQ (processor->takeVersionCheckResult(), R"({"status":"success"})");
    EXPECT_EQ (processor->takeVersionCheckResult(), juce::String());
}

TEST (TWVAudioProcessor, MetersOnlyWhileAnEditorIsOpen)
{
    EditorProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    auto fill = [&] (float value)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), value, 512);
    };

    ZK::DrawSnapshot snapshot;
    fill (0.5f);
    processor.processBlock (block, midi);
    EXPECT_FALSE (processor.drawData.takeIfChanged (snapshot));

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (processor.getEditorCount(), 1);
    for (int k = 0; k < 4; ++k)
    {
        fill (0.5f);
        processor.processBlock (block, midi);
    }
    ASSERT_TRUE (processor.drawData.takeIfChanged (snapshot));
    EXPECT_EQ (snapshot.peakDry, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ (snapshot.peakWet, (std::array<float, 2>{1.0e-9f, 1.0e-9f})); // the stand-in's wet is silent
    EXPECT_EQ (snapshot.rmsDry[0], std::vector<float>{0.5f});
    EXPECT_EQ (snapshot.rmsWet[1], std::vector<float>{0.0f});

    editor.reset();
    EXPECT_EQ (processor.getEditorCount(), 0);
    fill (0.9f);
    processor.processBlock (block, midi);
    EXPECT_FALSE (processor.drawData.takeIfChanged (snapshot));
}

TEST (TWVAudioProcessor, ThePluginEntryRunsTheEmbeddedPatchAndPassesTheDryPairAtZeroAmount)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto& twv = dynamic_cast<TWVAudioProcessor&> (*processor);
    EXPECT_EQ (processor->getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor->getParameters().size(), 17);
    EXPECT_EQ (twv.getNumPresets(), 123);
    EXPECT_EQ (twv.getProgramName (0), "Factory/Default");

    auto* amount = processor->getParameters()[6];
    ASSERT_EQ (amount->getName (64), "Amount");
    amount->setValueNotifyingHost (0.0f);
    processor->prepareToPlay (48000.0, 512);
    const Signal signal (48 * 512);
    const auto out = render (twv, signal, std::vector<int> (48, 512));
    // Past the mix ramp the dry pair comes through untouched, as late as the latency the host is told.
    const auto latency = static_cast<size_t> (processor->getLatencySamples());
    EXPECT_EQ (latency, 443u);
    for (size_t t = 4800; t < out[0].size(); ++t)
    {
        ASSERT_EQ (out[0][t], signal.left[t - latency]) << "sample " << t;
        ASSERT_EQ (out[1][t], signal.right[t - latency]) << "sample " << t;
    }
}

// Some hosts set parameters before they prepare the plug-in. The patch re-sends every parameter when it
// first runs, before those changes reach it: that older value must not come back to the host (it would
// hold the default, and a later change to the default would look like no change to it).
TEST (TWVAudioProcessor, AValueTheHostSetsBeforeTheFirstBlockStaysTheHostsAndThePatchs)
{
    const std::pair<const char*, float> settings[] = {
        {"Width", 10.0f}, {"Decay", 10.0f}, {"Size", 10.0f}, {"Amount", 0.0f}};
    for (const auto& [name, value] : settings)
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        auto& twv = dynamic_cast<TWVAudioProcessor&> (*processor);
        juce::RangedAudioParameter* parameter = nullptr;
        RNBO::ParameterIndex index = 0;
        for (; index < twv.getCoreObject().getNumParameters(); ++index)
            if (auto* p = twv.getHostParameter (index); p != nullptr && p->getName (64) == name)
            {
                parameter = p;
                break;
            }
        ASSERT_NE (parameter, nullptr) << name;
        const float normalised = parameter->convertTo0to1 (value);
        parameter->setValueNotifyingHost (normalised);

        processor->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        twv.drainEvents(); // what the message loop's poll does

        EXPECT_EQ (parameter->getValue(), normalised) << name;
        EXPECT_FLOAT_EQ (static_cast<float> (twv.getCoreObject().getParameterValue (index)), value) << name;
    }
}

// Hosts prepare again at will: rates with an HRIR set and without one (32000, 22050), block sizes
// growing and shrinking, the same again. No prepare throws, each reports the latency of its own rate and
// size, and what follows renders finite sound.
TEST (TWVAudioProcessor, EverySequenceOfPreparesLeavesAWorkingPlugin)
{
    struct Step
    {
        double rate;
        int block;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{44100.0, 512}, {32000.0, 2048}, {44100.0, 2048}, {32000.0, 64}},
        {{48000.0, 64}, {22050.0, 4096}, {22050.0, 4096}, {48000.0, 480}, {96000.0, 1}},
        {{32000.0, 512}, {44100.0, 4096}, {44100.0, 100}, {32000.0, 100}, {48000.0, 512}},
    };
    const Signal signal (4096);
    for (const auto& sequence : sequences)
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        for (const Step step : sequence)
        {
            SCOPED_TRACE (testing::Message() << "after " << step.rate << " Hz / " << step.block);
            ASSERT_NO_THROW (processor->prepareToPlay (step.rate, step.block));
            EXPECT_EQ (processor->getLatencySamples(), ZK::computeLatencySamples (step.rate, step.block) +
                                                           ZK::BlockSizeAdapter::delayForHostBlock (step.block));
            const auto out = render (dynamic_cast<TWVAudioProcessor&> (*processor), signal,
                                     std::vector<int> ((size_t)(4096 / step.block + (step.block > 4096)),
                                                       std::min (step.block, 4096)));
            for (const auto& channel : out)
                for (float v : channel)
                    ASSERT_TRUE (std::isfinite (v));
        }
    }
}

// Hosts split their blocks at loop points, automation and the end of a bounce. Whatever the pattern of
// block sizes up to (and past) the prepared one, the dry pair of the whole patch comes out exactly at
// the latency reported after prepare, and that figure never changes.
TEST (TWVAudioProcessor, EveryBlockPatternComesOutAtTheLatencyReportedAfterPrepare)
{
    struct Pattern
    {
        const char* what;
        std::function<std::vector<int> (int prepared)> sizes;
    };
    auto repeat = [] (std::vector<int> unit, int times)
    {
        std::vector<int> all;
        for (int k = 0; k < times; ++k)
            all.insert (all.end(), unit.begin(), unit.end());
        return all;
    };
    const Pattern patterns[] = {
        {"one short block", [] (int p) { return std::vector<int>{p, p, p * 3 / 5, p, p}; }},
        {"alternating", [&] (int p) { return repeat ({p, 17}, 10); }},
        {"random sizes",
         [] (int p)
         {
             std::mt19937 random (static_cast<unsigned> (p));
             std::vector<int> sizes;
             for (int k = 0; k < 40; ++k)
                 sizes.push_back (std::uniform_int_distribution<int> (1, p) (random));
             return sizes;
         }},
        {"blocks of one", [&] (int) { return repeat ({1}, 300); }},
        {"blocks of three", [&] (int) { return repeat ({3}, 100); }},
        {"longer than prepared", [] (int p) { return std::vector<int>{2 * p + 7, p}; }},
    };
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int prepared : {64, 480, 512})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, prepared for " << prepared);
            std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
            processor->getParameters()[6]->setValueNotifyingHost (0.0f); // Amount: the dry pair alone
            processor->prepareToPlay (rate, prepared);
            const int latency = processor->getLatencySamples();

            std::vector<int> sizes ((size_t)(9600 / prepared + 1), prepared); // past the mix ramp
            const auto warmUp = std::accumulate (sizes.begin(), sizes.end(), 0);
            for (const auto& pattern : patterns)
            {
                const auto more = pattern.sizes (prepared);
                sizes.insert (sizes.end(), more.begin(), more.end());
            }
            sizes.insert (sizes.end(), (size_t)(2048 / prepared + 2), prepared); // the last pattern comes out
            const Signal signal (std::accumulate (sizes.begin(), sizes.end(), 0), 9u);
            const auto out = render (dynamic_cast<TWVAudioProcessor&> (*processor), signal, sizes);

            for (size_t t = (size_t)warmUp; t < out[0].size(); ++t)
            {
                ASSERT_EQ (out[0][t], signal.left[t - (size_t)latency]) << "sample " << t;
                ASSERT_EQ (out[1][t], signal.right[t - (size_t)latency]) << "sample " << t;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150); // past any timer
            EXPECT_EQ (processor->getLatencySamples(), latency);
        }
}

// The latency reported for the smallest blocks follows the wet path: an impulse's first wet sample comes
// the same number of samples after the reported latency whatever the power-of-two block size, at every rate
// the plug-in carries an HRIR set for.
TEST (TWVAudioProcessor, TheReportedLatencyFollowsTheWetPathDownToOneSampleBlocks)
{
    for (const int carried : carriedHrirRates)
    {
        const double rate = carried;
        std::vector<int> onsetPastLatency;
        for (const int blockSize : {512, 4, 2, 1})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
            processor->getParameters()[6]->setValueNotifyingHost (1.0f); // Amount: the wet path alone
            processor->prepareToPlay (rate, blockSize);
            const int at = 4096, length = at + 2048;
            Signal impulse (length);
            std::fill (impulse.left.begin(), impulse.left.end(), 0.0f);
            std::fill (impulse.right.begin(), impulse.right.end(), 0.0f);
            impulse.left[at] = impulse.right[at] = 0.5f;
            const auto out = render (dynamic_cast<TWVAudioProcessor&> (*processor), impulse,
                                     std::vector<int> ((size_t)(length / blockSize), blockSize));
            int onset = at;
            while (onset < length && std::abs (out[0][(size_t)onset]) < 1e-6f)
                ++onset;
            ASSERT_LT (onset, length);
            onsetPastLatency.push_back (onset - at - processor->getLatencySamples());
        }
        EXPECT_EQ (onsetPastLatency, std::vector<int> (4, onsetPastLatency.front())) << rate << " Hz";
    }
}

// The whole sound path at its default settings, prepared for one-sample blocks and for two, against 64:
// after each one's reported latency the output is the same but for the per-block timing of the moving
// sources (well under 2 % of the peak; one sample off is as far apart as two noises).
TEST (TWVAudioProcessor, TheSmallestPreparedBlocksRenderWhatLargerOnesDoAsLateAsReported)
{
    const int length = 6144;
    const Signal signal (length, 5u);
    auto renderPrepared = [&signal] (int blockSize, int& latency)
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        processor->prepareToPlay (48000.0, blockSize);
        latency = processor->getLatencySamples();
        auto& twv = dynamic_cast<TWVAudioProcessor&> (*processor);
        return render (twv, signal,
                       std::vector<int> (static_cast<size_t> (length / blockSize), blockSize))[0];
    };
    int referenceLatency = 0;
    const auto reference = renderPrepared (64, referenceLatency);
    for (const int blockSize : {1, 2})
    {
        int latency = 0;
        const auto out = renderPrepared (blockSize, latency);
        float peak = 0.0f, furthest = 0.0f;
        for (int t = 2048; t + referenceLatency < length; ++t)
        {
            const float expected = reference[static_cast<size_t> (t + referenceLatency)];
            peak = std::max (peak, std::abs (expected));
            furthest = std::max (furthest, std::abs (out[static_cast<size_t> (t + latency)] - expected));
        }
        EXPECT_GT (peak, 0.0f);
        EXPECT_LT (furthest, 0.02f * peak) << "prepared for " << blockSize << ", latency " << latency;
    }
}

// A NaN on the left and an infinity on the right, as a faulty plug-in upstream may send, are taken as
// silence where they enter: 4 s of noise at 48 kHz in blocks of 512 come out exactly as with zeros in
// their place, finite, never at full scale, without DC, the reverb sounding on.
TEST (TWVAudioProcessor, NonFiniteInputSamplesAreTakenAsSilence)
{
    const int blockSize = 512, blocks = 375, arrival = 24000;
    Signal clean (blockSize * blocks, 9u);
    for (auto* channel : {&clean.left, &clean.right})
        for (auto& x : *channel)
            x *= 0.5f; // at -6 dB, so that nothing reaches full scale but a fault
    Signal faulty = clean, zeroed = clean;
    faulty.left[arrival] = std::numeric_limits<float>::quiet_NaN();
    faulty.right[arrival] = std::numeric_limits<float>::infinity();
    zeroed.left[arrival] = zeroed.right[arrival] = 0.0f;

    auto renderSeeded = [&] (const Signal& signal)
    {
        // The modulation's seeds pinned, so two instances render alike.
        RNBO::PatchRandomTesting::seedShared (7.0);
        RNBO::PatchRandomTesting::pinClock (1234);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        processor->prepareToPlay (48000.0, blockSize);
        RNBO::PatchRandomTesting::pinClock (std::nullopt);
        return render (dynamic_cast<TWVAudioProcessor&> (*processor), signal,
                       std::vector<int> (blocks, blockSize));
    };
    const auto heard = renderSeeded (faulty);
    const auto expected = renderSeeded (zeroed);

    const auto from = static_cast<std::size_t> ((arrival / blockSize + 1) * blockSize);
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const auto& out = heard[ch];
        int notFinite = 0, fullScale = 0;
        for (std::size_t t = from; t < out.size(); ++t)
        {
            notFinite += std::isfinite (out[t]) ? 0 : 1;
            fullScale += std::abs (out[t]) >= 1.0f ? 1 : 0;
        }
        EXPECT_EQ (notFinite, 0) << "channel " << ch;
        EXPECT_EQ (fullScale, 0) << "channel " << ch;
        const double mean =
            std::accumulate (out.begin() + static_cast<std::ptrdiff_t> (from), out.end(), 0.0) /
            static_cast<double> (out.size() - from);
        EXPECT_LT (std::abs (mean), 0.01) << "channel " << ch << ": DC";
        for (std::size_t t = 0; t < out.size(); ++t)
            ASSERT_EQ (out[t], expected[ch][t]) << "channel " << ch << ", sample " << t;
    }
}

} // namespace
} // namespace twv_test

namespace twv_test
{
namespace
{

// `noise` with its samples [sound, sound + gap) set to `hum`, through a fresh processor prepared for
// `prepared` at 48 kHz, its modulation seeds pinned so that two runs can be compared sample for sample.
struct GapRender
{
    std::array<std::vector<float>, 2> out;
    std::int64_t rested = 0;
};

GapRender renderWithGap (const Signal& noise, int sound, int gap, float hum, int prepared,
                         const std::vector<int>& sizes,
                         const std::function<void (juce::AudioProcessor&, size_t)>& beforeBlock = {})
{
    Signal input = noise;
    for (auto* channel : {&input.left, &input.right})
        std::fill (channel->begin() + sound, channel->begin() + sound + gap, hum);
    RNBO::PatchRandomTesting::seedShared (7);
    RNBO::PatchRandomTesting::pinClock (1234);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (48000.0, prepared);
    auto& twv = dynamic_cast<TWVAudioProcessor&> (*processor);
    GapRender result;
    result.out = render (twv, input, sizes,
                         [&] (size_t pos)
                         {
                             if (beforeBlock)
                                 beforeBlock (*processor, pos);
                         });
    result.rested = twv.samplesRested();
    RNBO::PatchRandomTesting::pinClock (std::nullopt);
    return result;
}

// Hosts send idle tracks silence. Once the reverb has died away the patch rests, while what moves in it
// by itself (the networks' modulated taps, the output section's gliding random delays and oscillators,
// everything its clocks schedule) must move on: the sound after the gap comes out as from a plug-in that
// never rested, within -100 dB of the peak. Hum far below hearing (1e-20) never rests, so the same gap
// filled with it gives that plug-in. A rest only ever covers exact silence, and answers it with zeros.
// A tail that Amount at 0 or Bypass hides from the output still rings: shown again as the sound comes
// back, it must have died away as in the plug-in that never rested, not wait frozen at its old level.
TEST (TWVAudioProcessor, SoundAfterARestComesOutAsIfThePatchHadRunThroughTheSilence)
{
    const int sound = 24000, gap = 15 * 48000, after = 72000;
    const Signal noise (sound + gap + after, 11u);
    struct Case
    {
        const char* name;
        int prepared;
        std::vector<int> cycle; // host block sizes, repeated
        // A parameter set to `hidden` from the start and to `shown` as the sound comes back.
        const char* hides = nullptr;
        float hidden = 0.0f, shown = 0.0f;
    };
    const Case cases[] = {
        {"blocks of 512", 512, {512}},
        {"blocks of 480 (gathered into 512)", 480, {480}},
        {"irregular blocks up to 512", 512, {512, 77, 1, 300, 512, 129, 64, 511}},
        {"Amount 0 through the gap, 100 after it", 512, {512}, "Amount", 0.0f, 1.0f},
        {"Bypass on through the gap, off after it", 480, {480}, "Bypass", 1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        std::vector<int> sizes;
        for (int total = 0; total < static_cast<int> (noise.left.size());)
        {
            const int n = std::min (c.cycle[sizes.size() % c.cycle.size()],
                                    static_cast<int> (noise.left.size()) - total);
            sizes.push_back (n);
            total += n;
        }
        // The rest ends where the block that brings the sound back starts.
        size_t resumed = 0;
        for (const int n : sizes)
        {
            if (resumed + static_cast<size_t> (n) > static_cast<size_t> (sound + gap))
                break;
            resumed += static_cast<size_t> (n);
        }
        auto hideThenShow = [&] (juce::AudioProcessor& processor, size_t pos)
        {
            if (c.hides == nullptr || (pos != 0 && pos != resumed))
                return;
            juce::AudioProcessorParameter* parameter = nullptr;
            for (auto* p : processor.getParameters())
                if (p->getName (64) == c.hides)
                    parameter = p;
            ASSERT_NE (parameter, nullptr) << c.name;
            parameter->setValueNotifyingHost (pos == 0 ? c.hidden : c.shown);
        };
        const auto silent = renderWithGap (noise, sound, gap, 0.0f, c.prepared, sizes, hideThenShow);
        const auto hummed = renderWithGap (noise, sound, gap, 1.0e-20f, c.prepared, sizes, hideThenShow);
        const auto& out = silent.out;
        const auto& expected = hummed.out;
        const std::int64_t rested = silent.rested, restedWithHum = hummed.rested;
        ASSERT_EQ (restedWithHum, 0) << c.name;
        // The tail falls below -140 dBFS within about ten seconds, and a second later the patch rests.
        ASSERT_GT (rested, 3 * 48000) << c.name;

        // The rest holds exact zeros.
        const size_t restStart = resumed - static_cast<size_t> (rested);
        float peak = 0.0f;
        for (const auto& channel : expected)
            for (const float v : channel)
                peak = std::max (peak, std::abs (v));
        ASSERT_GT (peak, 0.01f) << c.name;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t t = restStart; t < resumed; ++t)
                ASSERT_EQ (out[ch][t], 0.0f) << c.name << ", sample " << t;
            float worst = 0.0f;
            size_t worstAt = 0;
            for (size_t t = 0; t < out[ch].size(); ++t)
                if (const float d = std::abs (out[ch][t] - expected[ch][t]); d > worst)
                {
                    worst = d;
                    worstAt = t;
                }
            EXPECT_LE (worst, 1.0e-5f * peak)
                << c.name << ", channel " << ch << ": " << worst / peak << " of the peak at sample " << worstAt
                << " (the sound came back at " << sound + gap << ")";
        }
    }
}


// A host may move a parameter in the middle of a long silence. What the change sets moving (ramps, glides,
// the delay times that follow Size and Style) must come to rest in processing, not be frozen half-way by a
// rest: the sound after the gap is again that of a plug-in that never rested. Moved 12 s into a 15 s gap,
// when the patch has long been resting.
TEST (TWVAudioProcessor, AChangeDuringARestComesOutAsIfThePatchHadNeverRested)
{
    const int sound = 24000, gap = 15 * 48000, after = 72000, block = 512, changeAt = sound + 12 * 48000;
    const Signal noise (sound + gap + after, 11u);
    for (const juce::String name : {"Size", "Style", "Sphere", "Decay", "Contour"})
    {
        const std::vector<int> sizes (static_cast<size_t> (noise.left.size()) / block, block);
        auto moveItWhileResting = [&] (juce::AudioProcessor& processor, size_t pos)
        {
            if (static_cast<int> (pos) > changeAt || changeAt >= static_cast<int> (pos) + block)
                return;
            juce::RangedAudioParameter* parameter = nullptr;
            for (auto* p : processor.getParameters())
                if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (p); r != nullptr && r->getName (64) == name)
                    parameter = r;
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 0.9f : 0.1f);
        };
        const auto silent = renderWithGap (noise, sound, gap, 0.0f, block, sizes, moveItWhileResting);
        const auto hummed = renderWithGap (noise, sound, gap, 1.0e-20f, block, sizes, moveItWhileResting);
        const auto& out = silent.out;
        const auto& expected = hummed.out;
        const std::int64_t rested = silent.rested, restedWithHum = hummed.rested;
        ASSERT_EQ (restedWithHum, 0) << name;
        // The change came while resting (the tail is below -140 dBFS within about ten seconds).
        ASSERT_GT (rested, 3 * 48000) << name;
        float peak = 0.0f, worst = 0.0f;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t t = 0; t < out[ch].size(); ++t)
            {
                peak = std::max (peak, std::abs (expected[ch][t]));
                worst = std::max (worst, std::abs (out[ch][t] - expected[ch][t]));
            }
        ASSERT_GT (peak, 0.01f) << name;
        EXPECT_LE (worst, 1.0e-5f * peak) << name << ": " << worst / peak << " of the peak";
    }
}
} // namespace
} // namespace twv_test
