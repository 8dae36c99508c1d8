/*
 * Builds STORE, the settings patcher, which holds the list stores, their outlet senders, the three
 * groupers and the ramps. The constructor wires them with no top patcher; connect rewires them
 * once the routes are known. Senders whose destination lies outside STORE are created in connect,
 * and only for non-null routes; the other stores keep a null outlet and send nothing. perform runs
 * the children in fixed runs between the signal ramps. timeForChildren brings STORE to the top
 * patcher's time before a child re-times from it.
 */
#include "patch/store/Store.h"

#include "platform/rnbo/RNBO_PatcherState.h"

#include <string_view>
#include <tuple>
#include <utility>

namespace RNBO
{

namespace
{
// Where STORE's process runs the children between the ramps: [first, last) in member order.
constexpr std::array<std::array<std::size_t, 2>, 4> childRuns{{{0, 17}, {17, 20}, {20, 22}, {22, 23}}};
} // namespace

SettingsStore::SettingsStore()
    : ChildPatcher ("STORE", {0, 0, 0, signalOutlets}), s10Sender (*this, {&iter1}, iter1),
      s11Sender (*this, {&iter}, iter), s12Sender (*this, {&iter2}, iter2)
{
    childList.checkComplete();
    // Reserves the working lists up front for later writes of up to typicalLength values.
    for (auto* l : {&styleIn, &chainOut, &cutoffOut, &oneValue})
        l->reserve (typicalLength);
    t5.connect (this, &t5Sender);
    t4.connect (this, &t4Sender);
    t1.connect (this, &t1Sender);
    t3.connect (this, &t3Sender);
    t.connect (this, &tSender);
    t2.connect (this, &t2Sender);
    s10.connect (this, &s10Sender);
    s11.connect (this, &s11Sender);
    s12.connect (this, &s12Sender);
    // These stores get no outlet yet; connect gives each of them a sender once its destination is
    // known.
    for (auto* store : std::initializer_list<ListStore*>{&s3, &s9, &c, &s6, &s2, &s8, &s5, &s1, &s7, &s4, &s})
        store->connect (this, nullptr);
    // The groupers start with no top patcher or matrix. connect reconnects them with both, reusing
    // group copies 0, 1 and 2 for iter2, iter1 and iter.
    iter2.connect ({this, &groupCopies[0], nullptr, nullptr});
    iter1.connect ({this, &groupCopies[1], nullptr, nullptr});
    iter.connect ({this, &groupCopies[2], nullptr, nullptr});
}

const char* SettingsStore::presetKey (const ChildPatcher& child) const noexcept
{
    // A store's patch name is its path ("STORE/s[3]"); its key is the part below STORE.
    constexpr std::string_view below = "STORE/";
    const char* name = child.patchName();
    // "STORE/s[3]" gives "s[3]", pointing into the same name. A name without the prefix is
    // returned whole.
    return std::string_view (name).starts_with (below) ? name + below.size() : name;
}

void SettingsStore::connect (const StoreRoutes& routes)
{
    top = routes.top;
    out = routes.out;
    iter2.connect ({this, &groupCopies[0], top, routes.matrices[0]});
    iter1.connect ({this, &groupCopies[1], top, routes.matrices[1]});
    iter.connect ({this, &groupCopies[2], top, routes.matrices[2]});
    // Every sender built below re-times top, so without it none is built. The groupers above have
    // already been given the routes.
    if (top == nullptr)
        return;

    sSender.emplace (*this, *top, routes.preDiffusers);
    s.connect (this, &*sSender);
    const std::array<std::pair<ListStore*, std::optional<PreDiffuserSettingsSender>*>, 3> diffuserStores{
        {{&s3, &s3Sender}, {&s2, &s2Sender}, {&s1, &s1Sender}}};
    // Diffuser k goes to s3, s2 and s1 in that order. A null diffuser leaves its store's outlet
    // unchanged.
    for (std::size_t k = 0; k < diffuserStores.size(); ++k)
        if (auto* diffuser = routes.preDiffusers[k])
            diffuserStores[k].first->connect (this,
                                              &diffuserStores[k].second->emplace (*this, *top, *diffuser));

    if (routes.eqBands != nullptr)
    {
        // Band keys 3, 2 and 1 go with s4, s5 and s6. The key is prepended so that only the
        // matching band acts on the list.
        s4.connect (this, &s4Sender.emplace (3.0, *this, *top, *routes.eqBands));
        s5.connect (this, &s5Sender.emplace (2.0, *this, *top, *routes.eqBands));
        s6.connect (this, &s6Sender.emplace (1.0, *this, *top, *routes.eqBands));
    }
    const std::array<std::tuple<ListStore*, std::optional<RetimedListSender>*, DelayUnitRoute>, 3> units{
        {{&s9, &s9Sender, routes.delayUnit73},
         {&s8, &s8Sender, routes.delayUnit65},
         {&s7, &s7Sender, routes.delayUnit47}}};
    // Each delay-unit store re-times top, then the unit, before the inlet takes the list. A unit
    // missing either pointer is skipped.
    for (const auto& [store, sender, unit] : units)
        if (unit.unit != nullptr && unit.inlet != nullptr)
            store->connect (
                this,
                &sender->emplace (*this, std::initializer_list<TimedPatcher*>{top, unit.unit}, *unit.inlet));
    // c's chain is top, OUT, EXT: three hops, the most RetimedListSender keeps.
    if (out != nullptr && routes.ext != nullptr && routes.extInlet != nullptr)
        c.connect (this, &cSender.emplace (*this, std::initializer_list<TimedPatcher*>{top, out, routes.ext},
                                           *routes.extInlet));
}

void SettingsStore::initializeMembers()
{
    // Each number box is reset through the member-pointer table, so the set of boxes is listed in
    // one place.
    for (const auto& entry : numberBoxTable())
        this->*(entry.box) = NumberBox{};
    modFactorProduct = MultiplyObject{1.0};
    modPercent = MultiplyObject{100.0};
    tiltStyleScale = {0.0, 1.0, 0.0, 100.0, 1.0};
    modStyleScale = {0.0, 1.0, 0.0, 1.0, 1.0};
    room2GainStyleScale = {0.0, 1.0, 0.0, 1.0, 1.0};
    outputGainStyleScale = {0.0, 1.0, 0.0, 1.0, 1.0};
    combStyleScale = {0.0, 1.0, 0.0, 100.0, 1.0};
    dampingStyleScale = {0.0, 1.0, 0.0, 100.0, 1.0};
    cutoffScale = {0.0, 100.0, 20000.0, 800.0, 0.333333}; // six decimals, as the patch has it: not 1/3
    modExponent = 1.0;
    combDivide = DivideObject{100.0};
    for (auto& r : ramps)
        r = SegmentRamp (50.0, 0.0, true);

    // Each child is given the engine and STORE as its parent before its own initialize runs.
    for (auto* child : childList)
    {
        child->setEngineAndPatcher (getEngine(), this);
        child->initialize();
    }
}

void SettingsStore::setupObjects()
{
    limiterSettings.set (list{0.0, 0.0, 5.0, 0.0, 5.0, 1500.0, 1.0, 2.0});
    fixedGain.set (list{3.758374}); // +11.5 dB
    for (const auto& entry : numberBoxTable())
        (this->*(entry.box)).setFormat (NumberBox::floatFormat);
    // All twenty stores load their constant lists, in the order of the store types in ListStore.h.
    for (auto* store : std::initializer_list<ListStore*>{&s3, &s9,  &c,  &s12, &s6, &s2, &s8, &s10, &s5, &s1,
                                                         &s7, &s11, &s4, &s,   &t5, &t4, &t1, &t3,  &t,  &t2})
        store->setupObjects();
}

void SettingsStore::scheduleStartupEvents()
{
    if (auto* engine = getEngine())
    {
        // Both start-up events are scheduled at STORE's current time; nothing is scheduled without
        // an engine.
        limiterStartup.schedule (*engine, this, getCurrentTime());
        gainStartup.schedule (*engine, this, getCurrentTime());
    }
}

MillisecondTime SettingsStore::timeForChildren()
{
    // STORE is first brought to top's time, so a child syncing to the returned value is never
    // behind top.
    if (top != nullptr)
        syncTime (top->getCurrentTime());
    return getCurrentTime();
}

std::array<ListStore*, 13> SettingsStore::sphereStores() noexcept
{
    // The thirteen s stores; c and the six t stores are left out.
    return {&s3, &s9, &s12, &s6, &s2, &s8, &s10, &s5, &s1, &s7, &s11, &s4, &s};
}

std::array<ListStore*, 6> SettingsStore::styleRangeStores() noexcept
{
    return {&t5, &t4, &t1, &t3, &t, &t2};
}

void SettingsStore::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
    // STORE prepares itself first, then each child, with the same rate, block size and force flag.
    for (auto* child : childList)
        child->prepareToProcess (sampleRate, maxBlockSize, force);
}

void SettingsStore::processChildren (std::size_t first, std::size_t last, Index n)
{
    // Children run with no input or output buffers.
    for (std::size_t k = first; k < last; ++k)
        childList[k]->process (nullptr, 0, nullptr, 0, n);
}

void SettingsStore::performRamp (std::size_t k, SampleValue* output, Index n)
{
    // When the ramp's process returns true, a clock event with value 0 is scheduled at the next
    // block time, under that ramp's own event id.
    if (ramps[k].process (output, static_cast<int> (n), clock))
        if (auto* engine = getEngine())
            engine->scheduleClockEventWithValue (this, rampEndEventIds[k], clock.nextBlockTime(), 0.0);
}

// The stores run around the ramps in the patch's order; they make no sound, so only the order of their
// time keeping depends on it.
void SettingsStore::perform (const SampleValue* const*, SampleValue* const* outputs, Index n) noexcept
{
    // Children 0 to 16 run before ramp 0, 17 to 19 after ramp 0, 20 and 21 after ramp 1, and 22
    // after ramp 2. childRuns has four entries and the loop reads entry k + 1, so signalOutlets
    // must not exceed 3.
    processChildren (childRuns[0][0], childRuns[0][1], n);
    for (std::size_t k = 0; k < signalOutlets; ++k)
    {
        performRamp (k, outputs[k], n);
        processChildren (childRuns[k + 1][0], childRuns[k + 1][1], n);
    }
}

} // namespace RNBO
