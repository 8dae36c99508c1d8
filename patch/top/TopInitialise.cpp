// The top patcher's initialisation chain: defaults, children, object set-up, memory and start-up events.

#include "patch/top/rnbomatic.h"

#include "patch/top/TopPatcherDetail.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

using namespace topdetail;

void rnbomatic<EXTERNALENGINE>::setDefaults()
{
    // Every field goes back to its default here; initialize calls this before it links any child.
    clock = PatcherClock{};
    for (Index p = 0; p < static_cast<Index> (param::count); ++p)
        values[p] = patchParameters[p].initialValue;
    lastNotified = {};
    // The source positions reset too, which seeds each part of the voice join with 0, 0.
    positions.reset();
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
    styleGainGlide.reset();
    // The glide is reset and then started at the style gain of 1.
    styleGainGlide.set (styleGain);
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
    bypassToggle = Toggle{};
    bypassTimeBox.set (list{});
    spareListBox.set (list{});
    boxes.fill (NumberBox{});
    // A range is applied only when at least one bound is finite, so boxes with -inf..inf bounds
    // stay unconstrained.
    for (const auto& spec : boxTable())
        if (std::isfinite (spec.lo) || std::isfinite (spec.hi))
            boxes[spec.box].setRange (spec.lo, spec.hi);
    tone.clear();
    // Four zeros, one per tone slot: low cut, high cut, mid frequency and mid gain, at the indices
    // the box table writes.
    for (int i = 0; i < 4; ++i)
        tone.push (0.0);
    keptPredelayMs = 0.0;
    versionSum = versionSumCopy = 0.0;
    versionLeft = 0.0;
    versionRight = 1.0;
    sphereSelected = contourSelected = styleValue = 0.0;
    sphereGate = 0;
    heldSphereStd = heldSphereLite = 0.0;
    switchListCopy.clear();
    scaledSumListCopy.clear();
    orderIndices.clear();
    orderValues.clear();
}

void rnbomatic<EXTERNALENGINE>::initialize()
{
    // The data refs are named and indexed before the defaults and the children; they are allocated
    // later, in allocateDataRefs.
    initDataRef (predelayRefL, "delaytilde_03_del_bufferobj");
    initDataRef (predelayRefR, "delaytilde_04_del_bufferobj");
    predelayRefL.setIndex (0);
    predelayRefR.setIndex (1);
    setDefaults();

    // Every initialisation seeds the patch's noise and random objects alike: a bounce renders the same
    // twice, and two instances given the same input and settings agree.
    xoshiroSeed (0.0, seedingState);
    // The scope lasts to the end of initialize, so every child's initialisation, set-up and
    // start-up run under the same seed state.
    const SeedingScope seeding{seedingState};

    int voiceNumber = 0;
    for (ChildPatcher* child : children)
    {
        child->link (getEngine(), this, this);
        child->initialize();
        // A child's offset is set after its own initialize. Voices are numbered 1 to 6 in the
        // order they appear in children.
        child->setParameterOffset (parameterOffsetOf (child));
        if (auto* voice = dynamic_cast<ControlVoiceChild*> (child))
            voice->setVoiceNumber (++voiceNumber);
    }

    predelayLineL.attach (std::make_shared<Float64Buffer> (predelayRefL));
    predelayLineR.attach (std::make_shared<Float64Buffer> (predelayRefR));
    setupObjects();
    allocateDataRefs();
    scheduleStartupEvents();
    initialized = true;
}

ParameterIndex rnbomatic<EXTERNALENGINE>::parameterOffsetOf (const ChildPatcher* child)
{
    ParameterIndex next = param::count;
    ParameterIndex voicesStart = 0;
    ParameterIndex found = 0;
    for (ChildPatcher* c : children)
    {
        const auto& voices = positions.voices;
        // Voices after the first share the first voice's offset and add nothing to the count. With
        // param::count of P and the voices listed first, voice 1 and voices 2 to 6 all start at P,
        // and s[2] starts at P plus voice 1's parameter count.
        const bool laterVoice = std::any_of (voices.begin() + 1, voices.end(),
                                             [c] (const ChildPatcher& v) { return &v == c; });
        ParameterIndex start = next;
        if (laterVoice)
            start = voicesStart;
        else
        {
            if (c == &voices.front())
                voicesStart = next;
            next += c->getNumParameters();
        }
        if (c == child)
            found = start;
    }
    // A child not in the list gets 0.
    return found;
}

void rnbomatic<EXTERNALENGINE>::setupObjects()
{
    // Memory is requested here from the clock's sample rate and allocated only later, in
    // allocateDataRefs.
    predelayLineL.requestMemory (clock.sampleRate);
    predelayLineR.requestMemory (clock.sampleRate);
    // The two message boxes get their contents here, after setDefaults emptied them; the bypass
    // box's 30 is what toggleInput reads as the ramp time.
    bypassTimeBox.set (list{30.0});
    spareListBox.set (list{2.0});
    for (const auto& spec : boxTable())
        boxes[spec.box].setFormat (spec.format);

    // Children are set up after the top patcher's own objects, in ChildList order.
    for (ChildPatcher* child : children)
        child->setUp();
}

void rnbomatic<EXTERNALENGINE>::allocateDataRefs()
{
    for (DataRef* ref : {&predelayRefL, &predelayRefR})
    {
        // The engine is told about each ref after its allocation; both delay lines refresh after
        // that.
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
    // Without an engine nothing is scheduled, so no start-up object delivers its list.
    if (engine == nullptr)
        return;
    const MillisecondTime now = engine->getCurrentTime();
    syncTime (now);
    for (ChildPatcher* child : children)
        child->startUp (now);
    // Every start-up object gets one clock event at the current time.
    for (const auto& object : startupObjects())
        engine->scheduleClockEvent (this, object.id, getCurrentTime());

    for (const auto& [index, order] : parameterStartupOrder)
        pushParameterOrder (index, order);
    // Parameter bangs are scheduled in ascending order value. With an empty list high is -1, and
    // the sort does nothing.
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
    // Recursion goes into the lower side and a loop covers the upper side, so only the lower
    // partitions add depth.
    while (low < high)
    {
        const std::int64_t p = partitionLists (low, high);
        quickSortLists (low, p - 1);
        low = p + 1;
    }
}

std::int64_t rnbomatic<EXTERNALENGINE>::partitionLists (std::int64_t low, std::int64_t high) noexcept
{
    // The last element is the pivot; values not above it move to the left of i + 1.
    const std::uint64_t pivot = orderValues[static_cast<std::size_t> (high)];
    std::int64_t i = low - 1;
    // Every swap moves an order value and its parameter index together, keeping both lists
    // aligned.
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
const std::array<rnbomatic<EXTERNALENGINE>::StartupObject, rnbomatic<EXTERNALENGINE>::startupCount>&
rnbomatic<EXTERNALENGINE>::startupObjects() noexcept
{
    using Top = rnbomatic;
    // An empty stored list counts as 0.
    static constexpr auto first = [] (const list& stored) { return stored.empty() ? 0.0 : stored[0]; };
    static constexpr std::array<StartupObject, startupCount> table{{
        {"loadmess_obj-49", -617739833, true, 20.0,
         [] (Top& t, const list& s) { t.boxInput (lowCutBox, first (s)); }},
        {"loadmess_obj-36", -1481234744, true, 0.0,
         [] (Top& t, const list& s) { t.sendPredelayToRamp (first (s)); }},
        {"loadmess_obj-67", -1720259695, true, 20000.0,
         [] (Top& t, const list& s) { t.boxInput (highCutBox, first (s)); }},
        {"loadmess_obj-111", -856764784, true, 800.0,
         [] (Top& t, const list& s) { t.boxInput (midFreqBox, first (s)); }},
        {"loadmess_obj-154", 870225038, true, 0.0,
         [] (Top& t, const list& s) { t.boxInput (elevationBox, first (s)); }},
        // The two-way list gates never act on it.
        {"loadmess_obj-199", 1950237641, true, 0.0, [] (Top&, const list&) {}},
        {"loadmess_obj-131", 6730127, true, 0.0,
         [] (Top& t, const list& s) { t.boxInput (midGainBox, first (s)); }},
        {"loadmess_obj-97", 29237386, true, 1.0,
         [] (Top& t, const list& s) { t.sendListToScaledSumNetworks (s); }},
        {"loadmess_obj-157", -1697752436, true, 1.0,
         [] (Top& t, const list& s)
         {
             // Room 2's gate takes the list's first element, and both room 2 lists keep the whole
             // list; room 1 below does the same.
             t.room2Gate = first (s);
             t.room2Lists[0] = t.room2Lists[1] = s;
         }},
        {"loadmess_obj-156", 1733719949, true, 1.0,
         [] (Top& t, const list& s)
         {
             t.room1Gate = first (s);
             t.room1Lists[0] = t.room1Lists[1] = s;
         }},
        {"loadmess_obj-1", -834257525, true, 0.0,
         [] (Top& t, const list& s) { t.sendSwitchListToDelayUnits (s); }},
        {"loadmess_obj-15", 892732297, true, 0.0,
         [] (Top& t, const list& s) { t.boxInput (styleRangeBox, first (s)); }},
        {startupBangName, startupBangEventId, false, 0.0,
         [] (Top& t, const list&) { t.setSmoothingRampLengths (t.clock.sampleRate); }},
    }};
    return table;
}

std::size_t rnbomatic<EXTERNALENGINE>::findStartupById (ClockId id) noexcept
{
    const auto& objects = startupObjects();
    std::size_t k = 0;
    // Returns startupCount when no object has the id, so callers must check k < startupCount.
    while (k < startupCount && objects[k].id != id)
        ++k;
    return k;
}

std::size_t rnbomatic<EXTERNALENGINE>::findStartupByName (MessageTag nameHash) noexcept
{
    const auto& objects = startupObjects();
    std::size_t k = 0;
    // The same sentinel: startupCount means no start-up object's name hashes to nameHash.
    while (k < startupCount && tagHash (objects[k].name) != nameHash)
        ++k;
    return k;
}

void rnbomatic<EXTERNALENGINE>::startupMessage (std::size_t k)
{
    // k must be below startupCount; the object's action runs on its stored list.
    startupObjects()[k].action (*this, startupLists[k]);
}

} // namespace RNBO
