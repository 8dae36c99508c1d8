#pragma once

// "STORE": the patch's tables of settings (twenty list stores, three groupers) and the controls that
// follow the Style parameter. Six Style chains map the normalised Style value into ranges that the t
// stores set; three of the results become smoothed control signals (outputs 1 to 3: modulation depth,
// comb delay factor, damping cutoff), two become gains of the top patcher and of OUT. At start-up it
// sends OUT the limiter settings and the fixed output gain. It is the first child the top patcher runs.
//
// Threads: construction, connect, initialize, setupObjects and prepareToProcess on the preparing thread
// (they may allocate); process, messages, clock events and the senders' calls on the thread on which the
// engine processes the patch, where nothing allocates once lists have reached their sizes.

#include "patch/objects/Clocks.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/SegmentRamp.h"
#include "patch/store/IterationObject.h"
#include "patch/store/ListSenders.h"
#include "patch/store/ListStore.h"
#include "patch/store/StoreTargets.h"
#include "patch/ChildList.h"
#include "patch/ChildPatcher.h"

#include <array>
#include <optional>

namespace RNBO
{

class SettingsStore : public ChildPatcher
{
public:
    static constexpr std::size_t childCount = 23;
    static constexpr Index signalOutlets = 3;
    static constexpr ClockId limiterStartupEventId = -1735137014;
    static constexpr ClockId gainStartupEventId = startupBangEventId;
    static constexpr std::array<ClockId, 3> rampEndEventIds{-1621164530, 1114681293, -62043057};

    SettingsStore();
    SettingsStore (const SettingsStore&) = delete;
    SettingsStore& operator= (const SettingsStore&) = delete;

    // Wires the stores' outlets and the gains to their destinations (any may be missing). May allocate.
    void connect (const StoreRoutes& routes);

    // Protocol (the top patcher): initialize takes the defaults, then links and initialises the children;
    // prepare prepares the children too; process writes outputs 1 to 3 (ChildPatcher discards missing ones).
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    void setParameterValue (ParameterIndex, ParameterValue, MillisecondTime time) override
    {
        syncTime (time);
    }

    // Object set-up after initialisation: the two message boxes, the number-box formats, the stores' lists.
    void setupObjects() override;
    // The two start-up events, at STORE's current time: limiter settings first, then the fixed gain.
    void scheduleStartupEvents();
    void startUp (MillisecondTime now) override
    {
        syncTime (now);
        scheduleStartupEvents();
    }
    // A store selected by the top patcher is re-timed to STORE after STORE caught up with the top patcher.
    MillisecondTime timeForChildren() override;

    // The stores the top patcher selects, in member order: the thirteen s stores (Sphere), c (Contour)
    // and the six t stores (start-up selection of the Style ranges).
    std::array<ListStore*, 13> sphereStores() noexcept;
    ListStore& contourStore() noexcept { return c; }
    std::array<ListStore*, 6> styleRangeStores() noexcept;
    const std::array<StoreChild*, childCount>& children() const noexcept { return childList.all(); }

    // The top patcher's Style sender: the normalised Style s into the six chains, STORE re-timed to the top
    // patcher's time before each. The Mod sender: STORE re-timed likewise, then the factor of the -96
    // chain, which re-sends the chain's product at once.
    void receiveStyle (double s, MillisecondTime topTime);
    void setModFactor (double m, MillisecondTime topTime);

    // Chain outlets and number boxes, as the chains and messages reach them.
    void sendToTiltDesigner (const list& values);
    double powerStage (double s) noexcept;
    void setModChain (double v);
    void setModDepth (double v);
    void setCombDelayFactor (double v);
    void setDampingCutoff (double v);
    void setRoom2StyleGain (double v);
    void setOutputStyleGain (double v);
    void sendLimiterSettings();
    void sendFixedGain();

    // Read access for the top patcher's wiring and for tests.
    const NumberBox& numberBox (MessageTag objectId) const noexcept;
    const list& messageBoxList (MessageTag objectId) const noexcept;
    double powerExponent() const noexcept { return modExponent; }
    const SegmentRamp& ramp (std::size_t k) const noexcept { return ramps[k]; }

protected:
    void initializeMembers() override;
    // STORE's own boxes and start-up loads; every message then goes on to all children (the base).
    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value) override;
    void handleList (MessageTag tag, MessageTag objectId, const list& values) override;
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;
    // The name of a child's state in STORE's preset: its patch name below STORE ("s[3]", "iter[2]").
    const char* presetKey (const ChildPatcher& child) const noexcept override;
    void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;
    void onClock (ClockId id, bool hasValue, ParameterValue value) override;

private:
    struct NumberBoxEntry
    {
        constexpr NumberBoxEntry (const char* path, NumberBox SettingsStore::*b,
                                  void (SettingsStore::*set) (double)) noexcept
            : name (path), id (tagHash (path)), box (b), setValue (set)
        {
        }
        const char* name;
        MessageTag id;
        NumberBox SettingsStore::*box;
        void (SettingsStore::*setValue) (double); // null: the box only stores
    };
    static const std::array<NumberBoxEntry, 7>& numberBoxTable() noexcept;

    // One Style chain: its scale, then (where set) a second scale, the divide stage and the number box it
    // ends in; without a number box the list goes to OUT. `power` raises the Style value first.
    struct StyleChain
    {
        ScaleObject SettingsStore::*scale;
        bool power;
        ScaleObject SettingsStore::*secondScale;
        bool divided;
        void (SettingsStore::*setNumber) (double);
    };
    static const std::array<StyleChain, 6>& styleChains() noexcept;
    void runStyleChain (const StyleChain& chain, const list& values);
    NumberBox* findNumberBox (MessageTag objectId) noexcept;
    const NumberBoxEntry* findNumberBoxEntry (MessageTag objectId) const noexcept;
    MessageBox* findMessageBox (MessageTag objectId) noexcept;

    // Re-times the top patcher to STORE and returns the time OUT is re-timed to.
    MillisecondTime retimeTop();
    void setRamp (std::size_t k, double v);
    void performRamp (std::size_t k, SampleValue* out, Index n);
    void processChildren (std::size_t first, std::size_t last, Index n);

    // Children in member order: construction, initialisation, preparation, name lookup and presets. Each
    // adds itself to childList as it is constructed, so this declaration is the one place of the order.
    ChildList<StoreChild, childCount> childList{*this};
    Listed<StoreListS3> s3{childList};
    Listed<StoreListS9> s9{childList};
    Listed<StoreListC> c{childList};
    Listed<StoreListS12> s12{childList};
    Listed<IterationObject> iter2{childList, "iter[2]"};
    Listed<StoreListS6> s6{childList};
    Listed<StoreListS2> s2{childList};
    Listed<StoreListS8> s8{childList};
    Listed<StoreListS10> s10{childList};
    Listed<IterationObject> iter1{childList, "iter[1]"};
    Listed<StoreListS5> s5{childList};
    Listed<StoreListS1> s1{childList};
    Listed<StoreListS7> s7{childList};
    Listed<StoreListS11> s11{childList};
    Listed<IterationObject> iter{childList};
    Listed<StoreListS4> s4{childList};
    Listed<StoreListS> s{childList};
    Listed<StoreListT5> t5{childList};
    Listed<StoreListT4> t4{childList};
    Listed<StoreListT1> t1{childList};
    Listed<StoreListT3> t3{childList};
    Listed<StoreListT> t{childList};
    Listed<StoreListT2> t2{childList};

    // Number boxes (number_obj-96, -67, -19, -24, -78, -80, -98) and the -96 chain's two multipliers
    // (factor m, then 100): the modulation chain's input and its depth, the comb delay factor, the
    // damping cut-off, the room-2 and OUT Style gains, and t[4]'s low end.
    NumberBox modChainBox, modDepthBox, combFactorBox, cutoffBox, room2GainBox, outputGainBox, modRangeLowBox;
    MultiplyObject modFactorProduct{1.0}, modPercent{100.0};

    // Message boxes sent once after start-up: the limiter settings and the fixed output gain.
    MessageBox limiterSettings, fixedGain;
    StartupEvent limiterStartup{limiterStartupEventId}, gainStartup{gainStartupEventId};

    // Style chains (p_obj-74, -96, -78, -80, -19, -24): their scales (ranges set by the t stores), the
    // power stage and the divide stage.
    ScaleObject tiltStyleScale, modStyleScale, room2GainStyleScale, outputGainStyleScale, combStyleScale,
        dampingStyleScale, cutoffScale;
    double modExponent = 1.0;
    DivideObject combDivide{100.0};
    list styleIn, chainOut, cutoffOut, oneValue;

    std::array<SegmentRamp, signalOutlets> ramps;

    // Outlets of the stores: the t stores set the chains' ranges; the others reach the top patcher's
    // children.
    ScaleRangeSender t5Sender{tiltStyleScale}, t1Sender{room2GainStyleScale}, t2Sender{dampingStyleScale},
        t3Sender{combStyleScale}, tSender{outputGainStyleScale};
    StyleRangeSender t4Sender{modRangeLowBox, modExponent, modStyleScale};
    RetimedListSender s10Sender, s11Sender, s12Sender;
    std::optional<RouteSelectorSender> sSender;
    std::optional<PreDiffuserSettingsSender> s3Sender, s2Sender, s1Sender;
    std::optional<EqBandSender> s4Sender, s5Sender, s6Sender;
    std::optional<RetimedListSender> s7Sender, s8Sender, s9Sender, cSender;
    std::array<list, 3> groupCopies;
    StoreParent* top = nullptr;
    StoreOutputSection* out = nullptr;
};

} // namespace RNBO
