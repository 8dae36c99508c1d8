// The top patcher's initialisation chain: defaults, children, object set-up, memory and start-up events.

#include "patch/top/rnbomatic.h"

#include "patch/top/TopPatcherDetail.h"

namespace RNBO
{

using namespace topdetail;

void rnbomatic<EXTERNALENGINE>::setDefaults()
{
    clock = PatcherClock{};
    for (Index p = 0; p < static_cast<Index> (param::count); ++p)
        values[p] = patchParameters[p].initialValue;
    lastNotified = {};
    // Until every voice has reported, the source positions hold 0, 0 for the missing voices.
    const list origin{0.0, 0.0};
    for (int k = 0; k < static_cast<int> (voiceCount); ++k)
        voiceJoin.setPart (k, origin);
    for (auto& l : positionLists)
        l.clear();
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
    versionLeft = 0.0;
    versionRight = 1.0;
    sphereSelected = contourSelected = styleValue = 0.0;
    sphereGate = 0;
    heldSphereStd = heldSphereLite = 0.0;
    for (auto& part : joinParts)
        part.clear();
    joined.clear();
    switchListCopy.clear();
    scaledSumListCopy.clear();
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

// The start-up objects deliver their stored lists; a number input takes the first element.
void rnbomatic<EXTERNALENGINE>::startupMessage (ClockId id, const list& stored)
{
    const double first = stored.empty() ? 0.0 : stored[0];
    switch (id)
    {
    case -617739833:
        boxInput (box136, first);
        break;
    case -1481234744:
        sendPredelayToRamp (first);
        break;
    case -1720259695:
        boxInput (box137, first);
        break;
    case -856764784:
        boxInput (box143, first);
        break;
    case 870225038:
        boxInput (box5, first);
        break;
    case 1950237641:
        break; // the two-way list gates never act on it
    case 6730127:
        boxInput (box144, first);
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
        boxInput (box34, first);
        break;
    case -871642103:
        setSmoothingRampLengths (clock.sampleRate);
        break;
    default:
        break;
    }
}

} // namespace RNBO
