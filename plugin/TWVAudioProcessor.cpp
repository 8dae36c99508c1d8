#include "plugin/TWVAudioProcessor.h"

#include "plugin/Latency.h"
#include "plugin/TailLength.h"
#include "patch/TopPatcherFactory.h"
#include "patch/top/PatchParameters.h"
#include "patch/top/PatcherData.h"
#include "resources/BinaryData.h"
#include "resources/ResourceNames.h"
#include "services/DebugLog.h"
#include "services/ServiceSettings.h"

#include <cmath>

namespace
{
void zeroNonFinite (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
}
} // namespace

TWVAudioProcessor::AnalyticsIds TWVAudioProcessor::AnalyticsIds::fromSettings()
{
    const auto settings = ZK::ServiceSettings::fromEnvironment();
    AnalyticsIds ids;
    ids.measurementId = settings.measurementId;
    ids.apiSecret = settings.apiSecret;
    return ids;
}

TWVAudioProcessor::TWVAudioProcessor (const nlohmann::json& description, const nlohmann::json& presets,
                                      const RNBO::BinaryDataImpl& data,
                                      RNBO::PatcherFactoryFunctionPtr makePatcher)
    : TWVAudioProcessor (description, presets, data, makePatcher, ZK::RNBOParameterFactory())
{
}

// The factory lives only while the base constructor makes the host parameters.
TWVAudioProcessor::TWVAudioProcessor (const nlohmann::json& description, const nlohmann::json& presets,
                                      const RNBO::BinaryDataImpl& data,
                                      RNBO::PatcherFactoryFunctionPtr makePatcher,
                                      ZK::RNBOParameterFactory&& factory)
    : ZK::RNBOAudioProcessor (makePatcher, description, presets, data, AnalyticsIds::fromSettings(), factory)
{
    reportTail();
}

TWVAudioProcessor::~TWVAudioProcessor() = default;

bool TWVAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannels();
    const auto out = layouts.getMainOutputChannels();
    return (in == 1 || in == 2) && out == 2;
}

void TWVAudioProcessor::prepareToPlay (double sampleRate, int hostBlockSize)
{
    // The patch delays its dry pair by its wet path's delay at the host's block size, which it cannot
    // tell from its own. Queued before the adapter primes the patch, so it is in place for the first block.
    const int patchLatency = ZK::computeLatencySamples (sampleRate, hostBlockSize);
    getCoreObject().sendMessage (RNBO::dryDelayTag, 0, static_cast<double> (patchLatency));

    if (blockAdapter.prepare (sampleRate, hostBlockSize))
    {
        work.setSize (4, std::max (hostBlockSize, 0));
        drawData.prepare (sampleRate);
    }
    // The priming blocks were this thread's, not the host's audio, which starts after the prepare: a state
    // call until its first block has no block to wait for.
    getCoreObject().audioStopped();
    blockTiming.prepared (sampleRate, hostBlockSize, juce::Time::currentTimeMillis());
    idleGate.prepare (sampleRate);

    // Fixed until the next preparation, whatever the sizes of the host's blocks.
    const int latency = patchLatency + blockAdapter.getDelaySamples();
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    ZK::RNBOAudioProcessor::prepareToPlay (sampleRate, hostBlockSize);
}

void TWVAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // A NaN or an infinity from upstream would pass the dry path and stay in the reverb's loops: such
    // samples are taken as silence where they enter.
    const int inputs = getTotalNumInputChannels();
    for (int ch = 0; ch < std::min (inputs, numChannels); ++ch)
        zeroNonFinite (buffer.getWritePointer (ch), numSamples);

    // A mono input is doubled onto the second channel.
    if (inputs > 0)
        for (int ch = inputs; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, buffer, inputs - 1, 0, numSamples);

    const int capacity = work.getNumSamples();
    if (capacity == 0 || numSamples == 0)
        return;

    const bool metering = editorCount.load (std::memory_order_relaxed) > 0;
    // A host that sends more than it announced gets its block in slices of the announced size.
    for (int start = 0; start < numSamples; start += capacity)
        processSlice (buffer, start, std::min (capacity, numSamples - start), metering);

    blockTiming.processed (numSamples, juce::Time::currentTimeMillis());
    if (metering && ZK::isLogEnabled())
        debugStatistics.take (numSamples, numChannels);
}

void TWVAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, int start, int length,
                                      bool metering) noexcept
{
    const int hostChannels = std::min (buffer.getNumChannels(), 2);
    if (metering)
        drawData.measureDry (buffer, start, length);

    // Through a long silence the patch rests: it moves on only what moves by itself, and the output is
    // written in place over an input of zeros, so the host's channels already hold the answer. Queued
    // events or a save waiting for a block wake it.
    const bool silentInput = ZK::IdleGate::silent (buffer.getArrayOfReadPointers(), hostChannels, start, length);
    const bool woken = getCoreObject().hasWaitingWork();
    if (silentInput && idleGate.resting() && !woken)
    {
        blockAdapter.rest (length);
        idleGate.rested (length);
        if (metering)
        {
            work.clear (0, length);
            drawData.measureWet (work, hostChannels, 0, length);
        }
        return;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch < hostChannels)
            work.copyFrom (ch, 0, buffer, ch, start, length);
        else
            work.clear (ch, 0, length);
    }

    auto* const* channels = work.getArrayOfWritePointers();
    blockAdapter.process (channels, 4, channels, 4, length);
    // A change from outside starts the quiet second anew: what it set moving (ramps, glides, followed
    // delay times) has come to rest before the patch does, so a rest never freezes it half-way. The wet
    // tail counts even where Amount or Bypass hides it: raised later, it must sound as if it had rung on.
    const bool quiet = ZK::IdleGate::quiet (work.getArrayOfReadPointers(), 2, 0, length) &&
                       getCoreObject().takeHiddenPeak() < ZK::IdleGate::threshold;
    idleGate.ran (silentInput && !woken, quiet, length);

    if (metering)
        drawData.measureWet (work, hostChannels, 0, length);
    for (int ch = 0; ch < hostChannels; ++ch)
        buffer.copyFrom (ch, start, work, ch, 0, length);
}

void TWVAudioProcessor::messageEventArrived (const RNBO::MessageEvent& event)
{
    if (event.getType() == RNBO::MessageEvent::Type::Number && event.getTag() == RNBO::tagHash ("setlatency"))
    {
        const int latency = static_cast<int> (event.getNumValue());
        if (latency != getLatencySamples())
            setLatencySamples (latency);
        return;
    }
    ZK::RNBOAudioProcessor::messageEventArrived (event);
}

juce::AudioProcessorEditor* TWVAudioProcessor::createWebEditor()
{
    drawData.clearWindows();
    return makeProductEditor (*this);
}

double TWVAudioProcessor::getTailLengthSeconds() const
{
    // The host parameters follow a host's change at once and a preset's once its events are delivered.
    auto value = [this] (RNBO::ParameterIndex index)
    {
        const auto* parameter = getHostParameter (index);
        return parameter != nullptr ? static_cast<double> (parameter->convertFrom0to1 (parameter->getValue()))
                                    : 0.0;
    };
    return ZK::reportedTailSeconds ({value (RNBO::param::Decay), value (RNBO::param::Size_Std),
                                     value (RNBO::param::Style_Std), value (RNBO::param::Highcut_Std),
                                     value (RNBO::param::Mod_Std), value (RNBO::param::Predelay_Std)});
}

void TWVAudioProcessor::reportTail()
{
    setTailLengthSeconds (getTailLengthSeconds());
}

TWVAudioProcessor::TailTimer::TailTimer (TWVAudioProcessor& processor) : owner (processor)
{
    startTimer (100);
}

TWVAudioProcessor::TailTimer::~TailTimer()
{
    stopTimer();
}

void TWVAudioProcessor::TailTimer::timerCallback()
{
    owner.reportTail();
}

namespace
{
// The patch's JSON texts come from the library's resource table.
std::string_view embeddedPatcherText (std::string_view fileName)
{
    int size = 0;
    const auto* bytes = BinaryData::getNamedResource (BinaryData::resourceNameOf (fileName).c_str(), size);
    return bytes != nullptr && size > 0 ? std::string_view (bytes, static_cast<std::size_t> (size))
                                        : std::string_view();
}

// Runs while the library loads: connects the texts and parses both once. A failure here is reported
// by the first processor that asks again.
[[maybe_unused]] const bool patcherTextsConnected = []
{
    RNBO::setPatcherTextSource (&embeddedPatcherText);
    try
    {
        RNBO::patcherDescription();
        RNBO::patcherPresets();
    }
    catch (const std::exception&)
    {
    }
    return true;
}();
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The process-wide values are copied so the processor gets its own. Embedded texts that do not
    // parse leave the patch with its own defaults and no factory programs rather than no plug-in.
    nlohmann::json description = nlohmann::json::object();
    nlohmann::json presets = nlohmann::json::array();
    try
    {
        description = RNBO::patcherDescription();
        presets = RNBO::patcherPresets();
    }
    catch (const std::exception& e)
    {
        ZK::writeLogLine (std::string ("Embedded patch data not read: ") + e.what(), ZK::LogLevel::Error, {});
    }
    const RNBO::BinaryDataImpl data;
    return new TWVAudioProcessor (description, presets, data, RNBO::topPatcherFactory());
}
