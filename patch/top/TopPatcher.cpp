#include "patch/top/rnbomatic.h"

#include "patch/PatchSupport.h"
#include "patch/top/PresetLoadOrder.h"
#include "platform/rnbo/RNBO_PatcherState.h"

#include <cmath>

namespace RNBO
{

namespace
{
// Patch names of the number boxes, in the order of the Box enumeration.
constexpr std::array<const char*, 31> boxNames{
    "number_obj-5",   "number_obj-6",   "number_obj-13",  "number_obj-18",  "number_obj-19",
    "number_obj-22",  "number_obj-26",  "number_obj-30",  "number_obj-32",  "number_obj-34",
    "number_obj-56",  "number_obj-66",  "number_obj-70",  "number_obj-72",  "number_obj-74",
    "number_obj-85",  "number_obj-127", "number_obj-136", "number_obj-137", "number_obj-143",
    "number_obj-144", "number_obj-148", "number_obj-153", "number_obj-166", "number_obj-175",
    "number_obj-176", "number_obj-219", "number_obj-223", "number_obj-230", "number_obj-264",
    "number_obj-266"};

// The boxes that truncate (format 0); every other top-level box keeps doubles.
bool truncatingBox (std::string_view name) noexcept
{
    for (const char* t : {"number_obj-18", "number_obj-34", "number_obj-70", "number_obj-85",
                          "number_obj-166", "number_obj-264", "number_obj-266"})
        if (name == t)
            return true;
    return false;
}

// Start-up order values of the parameters; the re-sends run in ascending order of these.
constexpr std::uint64_t lastOrder = static_cast<std::uint64_t> (static_cast<std::int64_t> (-2147483647));
constexpr std::array<std::pair<ParameterIndex, std::uint64_t>, 27> parameterStartupOrder{{
    {0, 3},  {2, 3},  {3, 4},  {4, 4},  {5, 3},  {6, 3},  {7, 6},  {8, 0},          {9, 0},
    {10, 0}, {11, 0}, {12, 3}, {13, 0}, {14, 0}, {15, 0}, {16, 0}, {17, 0},         {18, 0},
    {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}, {24, 0}, {25, 0}, {26, lastOrder}, {27, 0},
}};

// A one-value list inlet argument, without touching the heap (setters run on the audio thread).
struct Single
{
    double value;
    std::span<const double> span() const noexcept { return {&value, 1}; }
};
} // namespace

rnbomatic<EXTERNALENGINE>::rnbomatic()
    : startupObjects{{{-617739833, {20.0}},
                      {-1481234744, {0.0}},
                      {-1720259695, {20000.0}},
                      {-856764784, {800.0}},
                      {870225038, {0.0}},
                      {1950237641, {0.0}},
                      {6730127, {0.0}},
                      {29237386, {1.0}},
                      {-1697752436, {1.0}},
                      {1733719949, {1.0}},
                      {-834257525, {0.0}},
                      {892732297, {0.0}},
                      {-871642103, {}}}}
{
    orderIndices.reserve (param::count);
    orderValues.reserve (param::count);
    tone.reserve (4);
    sizeScaleOutput.reserve (4);
    decayScaleOutput.reserve (4);
    decayScaleOutputCopy.reserve (4);
    for (auto* l : {&room1Lists[0], &room1Lists[1], &room2Lists[0], &room2Lists[1]})
        l->reserve (typicalLength);
}

// The signal memory goes first; then the members in reverse declaration order: the top-level objects,
// the children from last to first, and the two data references.
rnbomatic<EXTERNALENGINE>::~rnbomatic()
{
    for (auto& s : signals)
        s.release();
    zeroBuffer.release();
    dummyBuffer.release();
}

// ---- parameters ----

const char* rnbomatic<EXTERNALENGINE>::getParameterName (ParameterIndex index)
{
    const auto* p = findPatchParameter (index);
    return p != nullptr ? p->name.data() : "bogus";
}

const char* rnbomatic<EXTERNALENGINE>::getParameterId (ParameterIndex index)
{
    return getParameterName (index);
}

void rnbomatic<EXTERNALENGINE>::getParameterInfo (ParameterIndex index, ParameterInfo* info)
{
    if (info != nullptr)
        fillParameterInfo (index, *info);
}

ParameterValue rnbomatic<EXTERNALENGINE>::getParameterValue (ParameterIndex index)
{
    return index >= 0 && index < param::count ? values[static_cast<std::size_t> (index)] : 0.0;
}

ParameterValue rnbomatic<EXTERNALENGINE>::convertToNormalizedParameterValue (ParameterIndex index,
                                                                             ParameterValue value)
{
    return toNormalisedPatchParameter (index, value);
}

ParameterValue rnbomatic<EXTERNALENGINE>::convertFromNormalizedParameterValue (ParameterIndex index,
                                                                               ParameterValue value)
{
    return fromNormalisedPatchParameter (index, value);
}

ParameterValue rnbomatic<EXTERNALENGINE>::constrainParameterValue (ParameterIndex index, ParameterValue value)
{
    return constrainPatchParameter (index, value);
}

void rnbomatic<EXTERNALENGINE>::publishParameter (ParameterIndex index, bool ignoreValue)
{
    if (auto* engine = getEngine())
        engine->notifyParameterValueChanged (index, ignoreValue ? 0.0 : getParameterValue (index),
                                             ignoreValue);
}

void rnbomatic<EXTERNALENGINE>::setParameterValue (ParameterIndex index, ParameterValue value,
                                                   MillisecondTime time)
{
    if (index < 0 || index >= param::count)
        return; // the children own no parameters
    syncTime (time);
    const auto k = static_cast<std::size_t> (index);
    const double v = constrainParameterValue (index, value);
    values[k] = v;
    publishParameter (index, false);
    const bool touchedLast = index == param::Decay || index == param::Size_Std || index == param::Style_Std;
    auto touch = [&]
    {
        if (values[k] != lastNotified[k])
        {
            if (auto* engine = getEngine())
                engine->presetTouched();
            lastNotified[k] = values[k];
        }
    };
    if (!touchedLast)
        touch();
    setterReach (index, v);
    if (touchedLast)
        touch();
}

// Step 5 of each setter: what the parameter drives.
void rnbomatic<EXTERNALENGINE>::setterReach (ParameterIndex index, double v)
{
    const double now = getCurrentTime();
    switch (index)
    {
    case param::Decay:
    {
        const double n = std::clamp (convertToNormalizedParameterValue (index, v), 0.0, 1.0);
        scaleDecayList (Single{n}.span());
        break;
    }
    case param::Size_Std:
    {
        const double c1 = std::clamp (convertToNormalizedParameterValue (index, v), 0.0, 1.0);
        sizeLimitSmoother.setTarget (toBox (box223, std::clamp (c1, 0.4, 0.8)));
        scaleSizeList (Single{c1}.span());
        break;
    }
    case param::Predelay_Std:
        sendPredelayToRamp (toBox (box176, v));
        break;
    case param::Amount:
    {
        const double fraction = toBox (box13, amountDivider.left (toBox (box22, v)));
        mixRamp.setSegments (Single{fraction}.span(), clock);
        break;
    }
    case param::Azimuth:
        sendAzimuthToVoices (toBox (box6, v));
        break;
    case param::Elevation:
        sendElevationToVoices (toBox (box5, std::clamp (v, -85.0, 85.0)));
        break;
    case param::Width:
        sendWidthToVoices (toBox (box230, v));
        break;
    case param::Volume:
    {
        const double db = toBox (box148, v);
        out.syncTime (now);
        out.setVolumeGain (std::pow (10.0, db * 0.05));
        break;
    }
    case param::Lowcut_Std:
    case param::Highcut_Std:
    case param::Mid_freq_Std:
    case param::Mid_gain_Std:
    {
        static constexpr std::array<Box, 4> toneBoxes{box136, box137, box143, box144};
        const auto element = static_cast<std::size_t> (index - param::Lowcut_Std);
        tone[element] = toBox (toneBoxes[element], v);
        sendToneList();
        break;
    }
    case param::D_room1_debug:
        room1Gate = toBox (box19, v);
        break;
    case param::D_room2_debug:
        room2Gate = toBox (box32, v);
        break;
    case param::D_room1to2_debug:
    {
        const double g = toBox (box175, v);
        p_obj_293.syncTime (now);
        for (auto* network : {&p_obj_293.p_obj_287, &p_obj_293.p_obj_288})
        {
            network->syncTime (p_obj_293.getCurrentTime());
            network->gains.fill (g);
        }
        break;
    }
    case param::D_ZUB_A_debug:
    case param::D_ZUB_B_debug:
    case param::D_ZUB_C_debug:
    {
        const std::array<std::array<FadeSwitchChild*, 2>, 3> pairs{
            {{&p_obj_123, &p_obj_122}, {&p_obj_120, &p_obj_119}, {&p_obj_110, &p_obj_108}}};
        for (auto* fade : pairs[static_cast<std::size_t> (index - param::D_ZUB_A_debug)])
        {
            fade->syncTime (now);
            fade->setTarget (v);
        }
        break;
    }
    case param::D_countour_debug:
    {
        const double x = toBox (box219, 1.0 - v);
        out.syncTime (now);
        out.EXT.syncTime (out.getCurrentTime());
        out.EXT.contour = x;
        out.EXT.scheduleRamp (Single{x}.span());
        break;
    }
    case param::D_ZUB_debug:
    {
        const double s = toBox (box153, v) + 1.0;
        zubBypass.syncTime (now);
        zubBypass.routeSelectors.fill (s);
        break;
    }
    case param::D_Crosstalk_debug:
    {
        const double t = toBox (box56, v);
        for (DelayUnitChild* unit : std::initializer_list<DelayUnitChild*>{&p_obj_73, &p_obj_65, &p_obj_47})
        {
            unit->syncTime (now);
            unit->setCrosstalkToggle (t != 0.0 ? 1.0 : 0.0);
        }
        break;
    }
    case param::Bypass:
    {
        const double toggled = toggle_obj_212.setValue (v);
        bypassRamp.setRampTime (message_obj_211.contents()[0]);
        bypassRamp.setSegments (Single{toggled}.span(), clock);
        break;
    }
    default:
        // Sphere_Std, Sphere_Lite, Contour_Std, Style_Std, Mod_Std and D-Sphere_debug reach the list
        // routing and STORE; their step 5 comes with those.
        break;
    }
}

// ---- initialisation ----

void rnbomatic<EXTERNALENGINE>::setDefaults()
{
    clock = PatcherClock{};
    for (Index p = 0; p < static_cast<Index> (param::count); ++p)
        values[p] = patchParameters[p].initialValue;
    lastNotified = {};
    bypassRamp = SegmentRamp (0.0);
    predelayRamp = SegmentRamp (50.0);
    mixRamp = SegmentRamp (10.0);
    decayRamp = SegmentRamp (50.0);
    sizeSmoother = SmoothingRamp{};
    sizeLimitSmoother = SmoothingRamp{};
    smoothingUpFactor = 0.05;
    smoothingDownFactor = 0.2;
    lastSmoothingRate = lastSmoothingUp = lastSmoothingDown = 0.0;
    room1Gate = room2Gate = styleGain = 1.0;
    for (auto& l : room1Lists)
        l.clear();
    for (auto& l : room2Lists)
        l.clear();
    sizeScale = ScaleObject{0.0, 1.0, 0.06, 1.6, 1.0};
    decayScale = ScaleObject{0.0, 1.0, 0.05, 0.8, 1.0};
    sizeScaleOutput.clear();
    decayScaleOutput.clear();
    decayScaleOutputCopy.clear();
    amountDivider = DivideObject (100.0);
    sphereLiteLookup.setTable ({1.0, 2.0});
    modLookup.setTable ({0.3, 1.0});
    transportModel.reset();
    toggle_obj_212 = Toggle{};
    message_obj_211.set (list{});
    message_obj_89.set (list{});
    boxes.fill (NumberBox{});
    boxes[box22].setRange (0.0, 100.0);
    boxes[box6].setRange (-180.0, 180.0);
    boxes[box5].setRange (-90.0, 90.0);
    boxes[box230].setRange (0.0, 200.0);
    tone.clear();
    for (int i = 0; i < 4; ++i)
        tone.push (0.0);
    keptPredelayMs = 0.0;
    versionSum = versionSumCopy = 0.0;
    orderIndices.clear();
    orderValues.clear();
}

void rnbomatic<EXTERNALENGINE>::initialize()
{
    initDataRef (predelayRefL, "delaytilde_03_del_bufferobj");
    initDataRef (predelayRefR, "delaytilde_04_del_bufferobj");
    predelayRefL.setIndex (0);
    predelayRefR.setIndex (1);
    setDefaults();

    int voiceNumber = 0;
    forEachChild (
        [&] (ChildPatcher& child)
        {
            child.link (getEngine(), this, this);
            child.initialize();
            child.setParameterOffset (param::count); // the children own no parameters
            if (auto* voice = dynamic_cast<RNBOSubpatcher_720*> (&child))
                voice->setVoiceNumber (++voiceNumber);
        });

    predelayLineL.attach (std::make_shared<Float64Buffer> (predelayRefL));
    predelayLineR.attach (std::make_shared<Float64Buffer> (predelayRefR));
    setupObjects();
    allocateDataRefs();
    scheduleStartupEvents();
    initialized = true;
}

void rnbomatic<EXTERNALENGINE>::setupObjects()
{
    predelayLineL.requestMemory (clock.sampleRate);
    predelayLineR.requestMemory (clock.sampleRate);
    message_obj_211.set (list{30.0});
    message_obj_89.set (list{2.0});
    for (std::size_t b = 0; b < boxes.size(); ++b)
        boxes[b].setFormat (truncatingBox (boxNames[b]) ? 0 : NumberBox::floatFormat);

    preA.prepareLines();
    p_obj_293.setupObjects();
    zub.setupObjects();
    p_obj_73.message_obj_3.set (list{1500.0, 0.354813, 0.75});
    p_obj_73.p_obj_9.setupObjects();
    mtrxA.setupRampLength();
    blur.prepareLines();
    p_obj_65.message_obj_3.set (list{1500.0, 0.281838, 0.75});
    p_obj_65.p_obj_9.setupObjects();
    out.setupObjects();
    preB.prepareLines();
    mtrxB.setupRampLength();
    p_obj_47.message_obj_3.set (list{0.0, 1500.0, 0.446684, 0.75});
    p_obj_47.p_obj_9.setupObjects();
    preC.prepareLines();
    mtrxC.setupRampLength();
    store.setupObjects();
    for (auto& voice : voices)
        voice.setupObjects();
    s2.setupObjects();
    s1.setupObjects();
    s0.setupObjects();
    c.clearBoxes();
}

void rnbomatic<EXTERNALENGINE>::allocateDataRefs()
{
    preA.allocateBuffers();
    p_obj_293.allocateBuffers();
    p_obj_73.p_obj_9.allocateBuffers();
    blur.allocateBuffers();
    p_obj_65.p_obj_9.allocateBuffers();
    out.allocateBuffers();
    preB.allocateBuffers();
    p_obj_47.p_obj_9.allocateBuffers();
    preC.allocateBuffers();
    for (DataRef* ref : {&predelayRefL, &predelayRefR})
    {
        ref->allocateIfNeeded();
        if (auto* engine = getEngine())
            engine->sendDataRefUpdated (ref->getIndex());
    }
    predelayLineL.refresh();
    predelayLineR.refresh();
}

void rnbomatic<EXTERNALENGINE>::scheduleStartupEvents()
{
    auto* engine = getEngine();
    if (engine == nullptr)
        return;
    const MillisecondTime now = engine->getCurrentTime();
    syncTime (now);
    p_obj_293.syncTime (now);
    p_obj_73.syncTime (now);
    p_obj_65.syncTime (now);
    out.scheduleStartupEvents (now);
    p_obj_47.syncTime (now);
    store.syncTime (now);
    store.scheduleStartupEvents();
    for (auto& voice : voices)
    {
        voice.syncTime (now);
        voice.modulo.syncTime (now);
        voice.scheduleStartupEvent();
    }
    for (const auto& object : startupObjects)
        engine->scheduleClockEvent (this, object.id, getCurrentTime());

    for (const auto& [index, order] : parameterStartupOrder)
        pushParameterOrder (index, order);
    quickSortLists (0, static_cast<std::int64_t> (orderValues.size()) - 1);
    for (Index i = 0; i < orderIndices.size(); ++i)
        engine->scheduleParameterBang (static_cast<ParameterIndex> (orderIndices[i]), getCurrentTime());
}

void rnbomatic<EXTERNALENGINE>::pushParameterOrder (ParameterIndex index, std::uint64_t order)
{
    orderIndices.push (static_cast<double> (index));
    orderValues.push_back (order);
}

// Lomuto quicksort over both lists (not stable: the order among equal values is the algorithm's).
void rnbomatic<EXTERNALENGINE>::quickSortLists (std::int64_t low, std::int64_t high) noexcept
{
    while (low < high)
    {
        const std::int64_t p = partitionLists (low, high);
        quickSortLists (low, p - 1);
        low = p + 1;
    }
}

std::int64_t rnbomatic<EXTERNALENGINE>::partitionLists (std::int64_t low, std::int64_t high) noexcept
{
    const std::uint64_t pivot = orderValues[static_cast<std::size_t> (high)];
    std::int64_t i = low - 1;
    auto swapBoth = [this] (std::int64_t a, std::int64_t b)
    {
        std::swap (orderValues[static_cast<std::size_t> (a)], orderValues[static_cast<std::size_t> (b)]);
        const double t = orderIndices[static_cast<Index> (a)];
        orderIndices[static_cast<Index> (a)] =
            static_cast<const list&> (orderIndices)[static_cast<Index> (b)];
        orderIndices[static_cast<Index> (b)] = t;
    };
    for (std::int64_t j = low; j < high; ++j)
        if (orderValues[static_cast<std::size_t> (j)] <= pivot)
            swapBoth (++i, j);
    swapBoth (i + 1, high);
    return i + 1;
}

// ---- preparation and time ----

void rnbomatic<EXTERNALENGINE>::prepareToProcess (SampleRate rate, Index maxBlockSize, bool force)
{
    if (maxBlock < maxBlockSize || !signalsAllocated)
    {
        for (auto& s : signals)
            s.resize (maxBlockSize);
        zeroBuffer.resize (maxBlockSize);
        dummyBuffer.resize (maxBlockSize);
        transportModel.resizeSignals (maxBlockSize);
        signalsAllocated = true;
    }
    const bool rateChanged = !(rate == clock.sampleRate);
    const bool sizeChanged = maxBlockSize != maxBlock;
    const bool setup = rateChanged || sizeChanged || force;
    if (rateChanged || sizeChanged)
    {
        clock.blockSize = static_cast<int> (maxBlockSize);
        maxBlock = maxBlockSize;
        clock.setSampleRate (rate);
    }
    if (setup || !topSetupDone)
    {
        for (auto* line : {&predelayLineL, &predelayLineR})
        {
            line->prepare (clock.sampleRate);
            if (auto* engine = getEngine())
                engine->sendDataRefUpdated (line == &predelayLineL ? 0 : 1);
        }
        sizeSmoother.forgetPreviousInput();
        sizeLimitSmoother.forgetPreviousInput();
        transportModel.fillSignals (static_cast<Index> (clock.blockSize));
        if (clock.sampleRate != lastSmoothingRate)
            setSmoothingRampLengths (clock.sampleRate);
        topSetupDone = true;
    }
    forEachChild ([&] (ChildPatcher& child) { child.prepareToProcess (rate, maxBlockSize, force); });
    if (rateChanged && lastSmoothingRate != rate)
        setSmoothingRampLengths (rate);
    // The kept pre-delay is in milliseconds: at a new rate it is sent again, so the ramp holds the same
    // time in samples of that rate (the cleared lines start from it without a glide).
    if (rateChanged && initialized)
    {
        const double ramp = predelayRamp.rampTime();
        predelayRamp.setRampTime (0.0);
        predelayRamp.setSegments (Single{keptPredelayMs * clock.sampleRate * 0.001}.span(), clock);
        predelayRamp.setRampTime (ramp);
    }
}

void rnbomatic<EXTERNALENGINE>::syncTime (MillisecondTime time) noexcept
{
    auto* engine = getEngine();
    clock.syncTime (time, engine != nullptr ? engine->getCurrentTime() : 0.0);
}

DataRef* rnbomatic<EXTERNALENGINE>::bufferAt (DataRefIndex index) noexcept
{
    return index == 0 ? &predelayRefL : (index == 1 ? &predelayRefR : nullptr);
}

MessageInfo rnbomatic<EXTERNALENGINE>::getMessageInfo (MessageIndex index)
{
    return index == 0 ? MessageInfo{"version", MessageKindInport} : MessageInfo{};
}

// Parameter values only; the children's sub-states come with the preset issue.
void rnbomatic<EXTERNALENGINE>::savePresetState (PatcherState& state)
{
    for (const auto& p : patchParameters)
        state.add (std::string (p.name).c_str(),
                   values[static_cast<std::size_t> (patchParameterIndex (p.name))]);
}

void rnbomatic<EXTERNALENGINE>::loadPresetState (MillisecondTime time, const PatcherState& state)
{
    for (const ParameterIndex index : presetLoadOrder)
    {
        const std::string name (patchParameters[static_cast<std::size_t> (index)].name);
        if (state.isFloat (name.c_str()))
            setParameterValue (index, state.getFloat (name.c_str()), time);
    }
}

// ---- events ----

void rnbomatic<EXTERNALENGINE>::processClockEvent (MillisecondTime time, ClockId id, bool, ParameterValue)
{
    syncTime (time);
    for (const auto& object : startupObjects)
        if (object.id == id)
        {
            startupMessage (id, object.stored);
            return;
        }
}

// The start-up objects deliver their stored lists; a number input takes the first element.
void rnbomatic<EXTERNALENGINE>::startupMessage (ClockId id, const list& stored)
{
    const double first = stored.empty() ? 0.0 : stored[0];
    auto toneElement = [&] (std::size_t element, Box b)
    {
        tone[element] = toBox (b, first);
        sendToneList();
    };
    switch (id)
    {
    case -617739833:
        toneElement (0, box136);
        break;
    case -1481234744:
        sendPredelayToRamp (first);
        break;
    case -1720259695:
        toneElement (1, box137);
        break;
    case -856764784:
        toneElement (2, box143);
        break;
    case 870225038:
        sendElevationToVoices (toBox (box5, first));
        break;
    case 1950237641:
        break; // the two-way list gates never act on it
    case 6730127:
        toneElement (3, box144);
        break;
    case 29237386:
        sendListToScaledSumNetworks (stored);
        break;
    case -1697752436:
        room2Gate = first;
        room2Lists[0] = room2Lists[1] = stored;
        break;
    case 1733719949:
        room1Gate = first;
        room1Lists[0] = room1Lists[1] = stored;
        break;
    case -834257525:
        sendSwitchListToDelayUnits (stored);
        break;
    case 892732297:
        toBox (box34, first);
        break; // the T-list selection comes with the list routing
    case -871642103:
        setSmoothingRampLengths (clock.sampleRate);
        break;
    default:
        break;
    }
}

void rnbomatic<EXTERNALENGINE>::onOutletEvent (EngineLink*, OutletIndex, ParameterValue, MillisecondTime time)
{
    syncTime (time);
}

void rnbomatic<EXTERNALENGINE>::onBufferUpdate (DataRefIndex index, MillisecondTime time)
{
    syncTime (time);
    if (index == 0)
        predelayLineL.refresh();
    else if (index == 1)
        predelayLineR.refresh();
    forEachChild ([&] (ChildPatcher& child) { child.onBufferUpdate (index, time); });
}

void rnbomatic<EXTERNALENGINE>::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                                 ParameterValue value)
{
    syncTime (time);
    if (tag == tagHash ("version"))
        sendVersionSum (value + 1.0);
    forEachChild ([&] (ChildPatcher& child) { child.onNumberMessage (tag, objectId, time, value); });
}

void rnbomatic<EXTERNALENGINE>::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                               const list& l)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onListMessage (tag, objectId, time, l); });
}

void rnbomatic<EXTERNALENGINE>::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    syncTime (time);
    forEachChild ([&] (ChildPatcher& child) { child.onBangMessage (tag, objectId, time); });
}

TransportModel::Block rnbomatic<EXTERNALENGINE>::transportBlock() const noexcept
{
    auto* engine = getEngine();
    return {engine != nullptr ? engine->getCurrentTime() : 0.0, clock.sampleRate,
            static_cast<Index> (clock.blockSize)};
}

void rnbomatic<EXTERNALENGINE>::onTempo (MillisecondTime time, double bpm)
{
    syncTime (time);
    if (transportModel.onTempo (transportBlock(), time, bpm))
        forEachChild ([&] (ChildPatcher& child) { child.onTempo (time, bpm); });
}

void rnbomatic<EXTERNALENGINE>::onTransport (MillisecondTime time, int state)
{
    syncTime (time);
    if (transportModel.onTransport (transportBlock(), time, state))
        forEachChild ([&] (ChildPatcher& child) { child.onTransport (time, state); });
}

void rnbomatic<EXTERNALENGINE>::onBeatTime (MillisecondTime time, double beats)
{
    syncTime (time);
    if (transportModel.onBeatTime (transportBlock(), time, beats))
        forEachChild ([&] (ChildPatcher& child) { child.onBeatTime (time, beats); });
}

void rnbomatic<EXTERNALENGINE>::onTimeSignature (MillisecondTime time, int numerator, int denominator)
{
    syncTime (time);
    if (transportModel.onTimeSignature (transportBlock(), time, numerator, denominator))
        forEachChild ([&] (ChildPatcher& child) { child.onTimeSignature (time, numerator, denominator); });
}

void rnbomatic<EXTERNALENGINE>::onBarBeatUnits (MillisecondTime time, int bars, int beats, double units)
{
    syncTime (time);
    transportModel.onBarBeatUnits (transportBlock(), getCurrentTime(), bars, beats, units);
    forEachChild ([&] (ChildPatcher& child) { child.onBarBeatUnits (time, bars, beats, units); });
}

// ---- control objects ----

void rnbomatic<EXTERNALENGINE>::sendPredelayToRamp (double ms)
{
    keptPredelayMs = ms;
    predelayRamp.setSegments (Single{ms * clock.sampleRate * 0.001}.span(), clock);
}

void rnbomatic<EXTERNALENGINE>::scaleSizeList (std::span<const double> input)
{
    sizeScaleOutput.clear();
    for (const double x : input)
        sizeScaleOutput.push (sizeScale.map (x));
    const double first = sizeScaleOutput.empty() ? 0.0 : sizeScaleOutput[0];
    sizeSmoother.setTarget (toBox (box30, first));
}

void rnbomatic<EXTERNALENGINE>::scaleDecayList (std::span<const double> input)
{
    decayScaleOutput.clear();
    for (const double x : input)
        decayScaleOutput.push (decayScale.map (x));
    decayScaleOutputCopy = decayScaleOutput;
    const double first = decayScaleOutput.empty() ? 0.0 : decayScaleOutput[0];
    decayRamp.setSegments (Single{toBox (box26, first)}.span(), clock);
}

void rnbomatic<EXTERNALENGINE>::setSmoothingRampLengths (double rate) noexcept
{
    lastSmoothingRate = rate;
    lastSmoothingDown = rate * smoothingDownFactor;
    lastSmoothingUp = rate * smoothingUpFactor;
    sizeSmoother.setLengths (lastSmoothingUp, lastSmoothingDown);
    sizeLimitSmoother.setLengths (lastSmoothingUp, lastSmoothingDown);
    toBox (box72, lastSmoothingDown);
    toBox (box74, lastSmoothingUp);
}

void rnbomatic<EXTERNALENGINE>::sendVersionSum (double sum) noexcept
{
    versionSum = versionSumCopy = sum;
    p_obj_145.syncTime (getCurrentTime());
    if (p_obj_145.receive (sum))
        syncTime (p_obj_145.getCurrentTime());
}

void rnbomatic<EXTERNALENGINE>::sendWidthToVoices (double v) noexcept
{
    for (auto& voice : voices)
        voice.syncTime (getCurrentTime());
    for (auto& voice : voices)
    {
        voice.widthMember = v;
        voice.number_obj_147_setValue (v);
    }
}

void rnbomatic<EXTERNALENGINE>::sendElevationToVoices (double v) noexcept
{
    for (auto& voice : voices)
        voice.syncTime (getCurrentTime());
    for (auto& voice : voices)
    {
        voice.elevationOffset = {v, v};
        voice.sendClampedToModulo (voice.elevationInput);
    }
}

void rnbomatic<EXTERNALENGINE>::sendAzimuthToVoices (double v) noexcept
{
    for (auto& voice : voices)
        voice.syncTime (getCurrentTime());
    for (auto& voice : voices)
    {
        voice.azimuthOffset = {v, v};
        voice.sendOffsetToModulo (voice.azimuthInput);
    }
}

void rnbomatic<EXTERNALENGINE>::sendToneList()
{
    out.syncTime (getCurrentTime());
    out.toneListCopy = tone;
    auto& section = out.p_obj_71;
    section.syncTime (out.getCurrentTime());
    section.toneList = tone;
    if (tone.size() > 3)
        section.setMidGain (tone[3]);
    if (tone.size() > 2)
        section.setMidFrequency (tone[2]);
    if (tone.size() > 1)
        section.setHighcutFrequency (tone[1]);
    if (tone.size() > 0)
        section.setLowcutFrequency (tone[0]);
}

void rnbomatic<EXTERNALENGINE>::sendListToScaledSumNetworks (const list& l)
{
    const double first = l.empty() ? 0.0 : l[0];
    p_obj_293.syncTime (getCurrentTime());
    for (auto* network : {&p_obj_293.p_obj_287, &p_obj_293.p_obj_288})
    {
        network->syncTime (p_obj_293.getCurrentTime());
        network->keptList = l;
        network->settings.fill (first);
    }
}

void rnbomatic<EXTERNALENGINE>::sendSwitchListToDelayUnits (const list& l)
{
    const double first = l.empty() ? 0.0 : l[0];
    for (DelayUnitChild* unit : std::initializer_list<DelayUnitChild*>{&p_obj_73, &p_obj_65, &p_obj_47})
    {
        unit->syncTime (getCurrentTime());
        unit->keptList = l;
        unit->onOff = first != 0.0 ? 1 : 0;
        unit->toggleValue = first;
    }
}

PatcherInterface* makeTopPatcher()
{
    return new rnbomatic<EXTERNALENGINE>();
}

} // namespace RNBO
