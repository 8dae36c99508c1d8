#include "platform/rnbo/RNBO_JuceAudioProcessor.h"

#include <bit>
#include <cmath>

namespace RNBO
{

namespace
{
const nlohmann::json& metaOf (const nlohmann::json& description, ParameterIndex index)
{
    static const nlohmann::json none;
    if (!description.is_object() || !description.contains ("parameters") ||
        !description["parameters"].is_array())
        return none;
    const auto& parameters = description["parameters"];
    if (index < 0 || static_cast<std::size_t> (index) >= parameters.size())
        return none;
    const auto& record = parameters[static_cast<std::size_t> (index)];
    return record.is_object() && record.contains ("meta") ? record["meta"] : none;
}

// Interval of the "fileLoadAndDealloc" thread; also bounds how long its stop can take.
constexpr int releaseIntervalMs = 50;
// Interval of the notice poll: well below what a user can tell from immediate.
constexpr int noticePollIntervalMs = 10;
} // namespace

juce::AudioProcessor::BusesProperties JuceAudioProcessor::busesFor (const nlohmann::json& description,
                                                                    CoreObject& core)
{
    auto count = [&description] (const char* key, Index fallback)
    {
        if (description.is_object() && description.contains (key) && description[key].is_number_integer())
            return static_cast<int> (description[key].get<int>());
        return static_cast<int> (fallback);
    };
    const int inputs = count ("numInputChannels", core.getNumInputChannels());
    const int outputs = count ("numOutputChannels", core.getNumOutputChannels());
    BusesProperties buses;
    if (inputs > 0)
        buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (inputs), true);
    if (outputs > 0)
        buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (outputs), true);
    return buses;
}

JuceAudioProcessor::JuceAudioProcessor (PatcherFactoryFunctionPtr makePatcher,
                                        const nlohmann::json& patcherDescription,
                                        const nlohmann::json& presets, const BinaryDataImpl&,
                                        JuceAudioParameterFactory* factory,
                                        std::optional<BusesProperties> buses)
    : CoreObjectHolder (makePatcher), juce::AudioProcessor (
                                          buses ? *buses : busesFor (patcherDescription, *rnboObject)),
      description (patcherDescription)
{
    auto& core = getCoreObject();
    parameterInterface = core.openParameterInterface (ParameterEventInterface::Host, this);

    JuceAudioParameterFactory defaultFactory;
    auto& maker = factory != nullptr ? *factory : defaultFactory;
    const ParameterIndex count = core.getNumParameters();
    hostParameterForIndex.assign (static_cast<std::size_t> (count), nullptr);
    hostIsMoving = std::make_unique<std::atomic<bool>[]> (static_cast<std::size_t> (count));
    shown = std::make_unique<Shown[]> (static_cast<std::size_t> (count));
    overlapped = std::make_unique<std::atomic<bool>[]> (static_cast<std::size_t> (count));
    unplaced = std::make_unique<std::atomic<bool>[]> (static_cast<std::size_t> (count));
    for (ParameterIndex i = 0; i < count; ++i)
    {
        ParameterInfo info;
        core.getParameterInfo (i, &info);
        auto* parameter = maker.createParameter (core, i, info, 1, metaOf (description, i));
        if (parameter == nullptr)
            continue;
        addParameter (parameter);
        shown[static_cast<std::size_t> (i)].shown.store (Shown::pack (0, parameter->getValue()));
        hostParameterForIndex[static_cast<std::size_t> (i)] = parameter;
        indexForHostParameter.push_back (i);
        parameter->addListener (this);
    }

    if (presets.is_array())
        for (const auto& entry : presets)
        {
            PresetEntry preset;
            if (entry.is_object() && entry.contains ("name") && entry["name"].is_string())
                preset.name = juce::String::fromUTF8 (entry["name"].get<std::string>().c_str());
            try
            {
                if (entry.is_object() && entry.contains ("preset"))
                    preset.preset =
                        std::make_shared<const PatcherState> (presetToPatcherState (entry["preset"]));
            }
            catch (const PatcherStateError&)
            {
                // An unreadable entry keeps its program number but loads nothing.
            }
            presetList.push_back (std::move (preset));
        }

    initialPreset = core.savePresetState();
    noticePoller = std::make_unique<NoticePoller> (*this);
    releaseThread = std::make_unique<ReleaseThread> (core);
}

JuceAudioProcessor::ReleaseThread::ReleaseThread (CoreObject& c)
    : juce::Thread ("fileLoadAndDealloc"), core (c)
{
    startThread();
}

JuceAudioProcessor::ReleaseThread::~ReleaseThread()
{
    signalThreadShouldExit();
    notify();
    // Waits for the thread however long a loaded machine takes to schedule it: a thread JUCE kills after a
    // timeout takes the host's process down with it. The loop ends at its next check.
    stopThread (-1);
}

void JuceAudioProcessor::ReleaseThread::run()
{
    while (!threadShouldExit())
    {
        core.releaseDeferred();
        wait (releaseIntervalMs);
    }
}

JuceAudioProcessor::NoticePoller::NoticePoller (JuceAudioProcessor& o) : owner (o)
{
    startTimer (noticePollIntervalMs);
}

JuceAudioProcessor::NoticePoller::~NoticePoller()
{
    stopTimer();
}

void JuceAudioProcessor::NoticePoller::timerCallback()
{
    owner.parameterInterface->pollEvents();
    owner.tellOverlapped();
    if (const auto dropped = owner.getCoreObject().takeDroppedEvents(); dropped > 0)
        owner.eventsDropped (dropped);
}

JuceAudioProcessor::~JuceAudioProcessor()
{
    noticePoller.reset();
    releaseThread.reset();
    for (auto* parameter : hostParameterForIndex)
        if (parameter != nullptr)
            parameter->removeListener (this);
    parameterInterface.reset(); // after this no eventsPending can arrive
    cancelPendingUpdate();
}

const juce::String JuceAudioProcessor::getName() const
{
#ifdef JucePlugin_Name
    return JucePlugin_Name;
#else
    if (description.is_object() && description.contains ("meta") && description["meta"].is_object() &&
        description["meta"].contains ("name") && description["meta"]["name"].is_string())
        return juce::String::fromUTF8 (description["meta"]["name"].get<std::string>().c_str());
    return "RNBO";
#endif
}

void JuceAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    getCoreObject().prepareToProcess (sampleRate,
                                      static_cast<Index> (std::max (maximumExpectedSamplesPerBlock, 0)));
}

// VST3's setActive (false) and setProcessing (false): no block comes until the host's next one, so a state
// call meanwhile waits for none.
void JuceAudioProcessor::releaseResources()
{
    getCoreObject().audioStopped();
}

void JuceAudioProcessor::reset()
{
    getCoreObject().audioStopped();
}

void JuceAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numInputs =
        static_cast<Index> (std::min (getTotalNumInputChannels(), buffer.getNumChannels()));
    getCoreObject().process (buffer.getArrayOfReadPointers(), numInputs, buffer.getArrayOfWritePointers(),
                             static_cast<Index> (buffer.getNumChannels()),
                             static_cast<Index> (buffer.getNumSamples()));
}

double JuceAudioProcessor::getTailLengthSeconds() const
{
    return tailSeconds.load();
}

void JuceAudioProcessor::setTailLengthSeconds (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (tailSeconds.exchange (seconds) == seconds)
        return;
    // JUCE has no flag for the tail: the change goes out with no flag set, which reaches every listener
    // of the processor; a VST3 host reads the tail again when it next activates the plug-in.
    updateHostDisplay (ChangeDetails{});
}

bool JuceAudioProcessor::acceptsMidi() const
{
    return false;
}

bool JuceAudioProcessor::producesMidi() const
{
    return false;
}

bool JuceAudioProcessor::hasEditor() const
{
    return false;
}

juce::AudioProcessorEditor* JuceAudioProcessor::createEditor()
{
    return nullptr;
}

int JuceAudioProcessor::getNumPrograms()
{
    return 1 + static_cast<int> (presetList.size());
}

int JuceAudioProcessor::getCurrentProgram()
{
    return currentProgram.load();
}

void JuceAudioProcessor::setCurrentProgram (int index)
{
    // Our own count: a derived processor may show the host fewer programs than the runtime holds.
    if (index < 0 || index >= JuceAudioProcessor::getNumPrograms())
        return;
    currentProgram.store (index);
    loadProgram (index);
}

void JuceAudioProcessor::setCurrentProgramNow (int index)
{
    if (index < 0 || index >= JuceAudioProcessor::getNumPrograms())
        return;
    currentProgram.store (index);
    const auto& preset =
        index == 0 ? initialPreset : presetList[static_cast<std::size_t> (index - 1)].preset;
    if (preset != nullptr)
        loadPresetNow (*preset);
}

void JuceAudioProcessor::loadPresetNow (const PatcherState& preset)
{
    try
    {
        getCoreObject().loadPresetState (preset);
    }
    catch (const std::exception&)
    {
        // The patch refused an entry; what it applied before stays, and is reported below. Nothing may
        // escape across the plug-in boundary.
    }
    drainEvents();
}

void JuceAudioProcessor::loadProgram (int program)
{
    const auto& preset =
        program == 0 ? initialPreset : presetList[static_cast<std::size_t> (program - 1)].preset;
    getCoreObject().queuePresetState (preset);
}

const juce::String JuceAudioProcessor::getProgramName (int index)
{
    if (index == 0)
        return "inital"; // the runtime's own name for its initial state, as the product shows it
    if (index > 0 && index <= static_cast<int> (presetList.size()))
        return presetList[static_cast<std::size_t> (index - 1)].name;
    return {};
}

void JuceAudioProcessor::changeProgramName (int, const juce::String&) {}

void JuceAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto text = patcherStateToJSONText (*parameterInterface->savePresetState());
    destData.replaceAll (text.data(), text.size());
}

void JuceAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    PatcherState state;
    try
    {
        state = presetToPatcherState (
            std::string (static_cast<const char*> (data), static_cast<std::size_t> (sizeInBytes)));
    }
    catch (const PatcherStateError&)
    {
        return; // not a preset: keep the current state
    }
    loadPresetNow (state);
}

void JuceAudioProcessor::eventsPending()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        drainEvents();
    else
        triggerAsyncUpdate();
}

void JuceAudioProcessor::handleAsyncUpdate()
{
    drainEvents();
}

void JuceAudioProcessor::drainEvents()
{
    parameterInterface->drainEvents();
    tellOverlapped();
}

void JuceAudioProcessor::parameterEventArrived (const ParameterEvent& event)
{
    auto* parameter = getHostParameter (event.getIndex());
    if (parameter == nullptr)
        return;
    const auto index = static_cast<std::size_t> (event.getIndex());
    if (hostIsMoving[index].load() && !presetInProgress.load())
        return;
    const auto normalised = static_cast<float> (juce::jlimit (
        0.0, 1.0, getCoreObject().convertToNormalizedParameterValue (event.getIndex(), event.getValue())));
    if (!shown[index].offer (event.getAct(), normalised))
        return; // a later host change stands
    // The parameter holds it already: the host heard it, or a host change that found this act the later
    // one stored it and has the host told again (parameterValueChanged).
    if (holds (*parameter, normalised))
        return;
    handOver (index, Shown::pack (event.getAct(), normalised));
}

void JuceAudioProcessor::handOver (std::size_t index, std::uint64_t packed)
{
    auto& parameter = *hostParameterForIndex[index];
    const auto value = Shown::valueOf (packed);
    applyToHost (parameter, value);
    const auto& latest = shown[index];
    // A later act was recorded meanwhile: its host change may have been made before the host heard this.
    if (latest.shown.load() != packed)
    {
        markOverlapped (index);
        return;
    }
    // Something stored after this value, and no later act is recorded: a host change whose listener has
    // not placed it yet, made before the host heard this value. Its listener has the host told again.
    if (!holds (parameter, value))
    {
        unplaced[index].store (true);
        // The listener may have placed it since the look above, and looked for the mark before it was set.
        if (latest.shown.load() != packed)
            markOverlapped (index);
    }
}

void JuceAudioProcessor::markOverlapped (std::size_t index) noexcept
{
    overlapped[index].store (true);
    anyOverlapped.store (true);
}

bool JuceAudioProcessor::holds (const juce::RangedAudioParameter& parameter, float normalised) noexcept
{
    // Compared as stored: JUCE's parameters snap and skew a value on its way in and out.
    const auto stored = parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised));
    return std::abs (parameter.getValue() - stored) < 1.0e-7f;
}

void JuceAudioProcessor::tellOverlapped()
{
    if (!anyOverlapped.exchange (false))
        return;
    // A host change that lands during this telling is caught as during any hand-over, and told at the next
    // drain or poll.
    for (std::size_t i = 0; i < hostParameterForIndex.size(); ++i)
        if (overlapped[i].exchange (false))
            handOver (i, shown[i].shown.load());
}

void JuceAudioProcessor::applyToHost (juce::RangedAudioParameter& parameter, float normalised)
{
    applyingThread.store (std::this_thread::get_id());
    parameter.setValueNotifyingHost (normalised);
    applyingThread.store (std::thread::id());
}

void JuceAudioProcessor::messageEventArrived (const MessageEvent&) {}

void JuceAudioProcessor::presetEventArrived (const PresetEvent& event)
{
    if (event.getType() == PresetEvent::SettingBegin)
        presetInProgress.store (true);
    else if (event.getType() == PresetEvent::SettingEnd)
        presetInProgress.store (false);
}

juce::RangedAudioParameter* JuceAudioProcessor::getHostParameter (ParameterIndex index) const noexcept
{
    if (index < 0 || static_cast<std::size_t> (index) >= hostParameterForIndex.size())
        return nullptr;
    return hostParameterForIndex[static_cast<std::size_t> (index)];
}

void JuceAudioProcessor::parameterValueChanged (int hostIndex, float newValue)
{
    if (applyingThread.load() == std::this_thread::get_id() ||
        !juce::isPositiveAndBelow (hostIndex, static_cast<int> (indexForHostParameter.size())))
        return;
    const ParameterIndex index = indexForHostParameter[static_cast<std::size_t> (hostIndex)];
    const auto k = static_cast<std::size_t> (index);
    auto& parameter = *hostParameterForIndex[k];
    const auto place = parameterInterface->queueParameterValue (
        index, parameterInterface->convertFromNormalizedParameterValue (index, newValue));
    if (place == 0)
        return; // refused (not a parameter of the patch): nothing counts it
    // A value handed to the host on another thread was stored after the host's own: the host may have
    // heard it after its change.
    const bool storedOver = !holds (parameter, newValue);
    auto& latest = shown[k];
    latest.offer (place, newValue);
    const auto packed = latest.shown.load();
    // Looked at after the offer: a hand-over sets it before its last look for a later act (handOver).
    const bool seenUnplaced = unplaced[k].exchange (false);
    // The parameter holds the latest act's value, without a notice: the host set it itself.
    parameter.setValue (Shown::valueOf (packed));
    // The host is told again when it may have heard a hand-over after its change, when the latest act is
    // not its change (it set a value the parameter no longer holds), or when a later act came meanwhile,
    // whose hand-over may have stored its value before this store.
    if (storedOver || seenUnplaced || Shown::valueOf (packed) != newValue || latest.shown.load() != packed)
        markOverlapped (k);
}

std::uint64_t JuceAudioProcessor::Shown::pack (std::uint64_t place, float value) noexcept
{
    return (place << 32) | std::bit_cast<std::uint32_t> (value);
}

float JuceAudioProcessor::Shown::valueOf (std::uint64_t packed) noexcept
{
    return std::bit_cast<float> (static_cast<std::uint32_t> (packed));
}

bool JuceAudioProcessor::Shown::offer (std::uint64_t place, float value) noexcept
{
    auto top = act.load();
    while (top < place && !act.compare_exchange_weak (top, place))
    {
    }
    const auto mine = pack (place, value);
    for (;;)
    {
        auto current = shown.load();
        // Checked after reading `shown`: a later act's maker raised `act` before writing `shown`, so either
        // it is seen here or it writes after this.
        if (act.load() > place)
            return false;
        if (current == mine || shown.compare_exchange_weak (current, mine))
            return true;
    }
}

float JuceAudioProcessor::getShownValue (ParameterIndex index) const noexcept
{
    return getHostParameter (index) != nullptr
               ? Shown::valueOf (shown[static_cast<std::size_t> (index)].shown.load())
               : 0.0f;
}

void JuceAudioProcessor::parameterGestureChanged (int hostIndex, bool gestureIsStarting)
{
    if (!juce::isPositiveAndBelow (hostIndex, static_cast<int> (indexForHostParameter.size())))
        return;
    hostIsMoving[static_cast<std::size_t> (indexForHostParameter[static_cast<std::size_t> (hostIndex)])]
        .store (gestureIsStarting);
}

} // namespace RNBO
