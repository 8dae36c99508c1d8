#pragma once

// The top patcher: the patch's whole signal path, its parameters (the table of PatchParameters.h), the
// children in member order and the small top-level objects between them (input halving, pre-delay
// lines, ramps, gates, bypass crossfade, transport model).
//
// Threads: construction, initialize and prepareToProcess on the preparing thread (they may allocate);
// process, the setters and every event handler on the thread that drives the engine, never at the same
// time as a prepare. No locks, no atomics: the runtime keeps the two apart.

#include "patch/SignalBuffer.h"
#include "patch/TopPatcherFactory.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/Glide.h"
#include "patch/objects/ListObjects.h"
#include "patch/objects/PatcherClock.h"
#include "patch/objects/SegmentRamp.h"
#include "patch/core/BinauralChild.h"
#include "patch/ChildPatcher.h"
#include "patch/top/DryDelay.h"
#include "patch/ChildList.h"
#include "patch/top/PatchParameters.h"
#include "patch/top/SourcePositions.h"
#include "patch/top/CoreChildren.h"
#include "patch/top/StoreChildren.h"
#include "patch/top/TopObjects.h"
#include "patch/top/TransportModel.h"
#include "platform/rnbo/RNBO_DataRef.h"
#include "platform/rnbo/RNBO_PatcherInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace RNBO
{

template <>
class rnbomatic<EXTERNALENGINE> final : public PatcherInterfaceImpl,
                                        public ParameterPublisher,
                                        public ProbingInterface,
                                        public StoreParent
{
public:
    static constexpr Index signalCount = 26;

    rnbomatic();
    ~rnbomatic() override;
    rnbomatic (const rnbomatic&) = delete;
    rnbomatic& operator= (const rnbomatic&) = delete;

    // ParameterInterface
    ParameterIndex getNumParameters() override { return param::count; }
    const char* getParameterName (ParameterIndex index) override;
    const char* getParameterId (ParameterIndex index) override;
    void getParameterInfo (ParameterIndex index, ParameterInfo* info) override;
    ParameterValue getParameterValue (ParameterIndex index) override;
    void setParameterValue (ParameterIndex index, ParameterValue value, MillisecondTime time) override;
    ParameterValue convertToNormalizedParameterValue (ParameterIndex index, ParameterValue value) override;
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex index, ParameterValue value) override;
    ParameterValue constrainParameterValue (ParameterIndex index, ParameterValue value) override;
    void publishParameter (ParameterIndex index, bool ignoreValue) override;

    // PatcherInterface
    void initialize() override;
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    void process (ConstSignalArray inputs, Index numInputs, SignalArray outputs, Index numOutputs,
                  Index n) override;
    // The top level's ramps, smoothers, glide and transport move on; every child rests (in member order:
    // resting children hand each other no signals); the pre-delay lines and the dry delay stand.
    bool rest (Index n) override;
    // The wet pair after the output section, the last stage that carries a tail: Amount and Bypass may
    // hide it from the outputs while it still rings.
    double takeHiddenPeak() noexcept override { return hiddenPeak.exchange (0.0, std::memory_order_relaxed); }
    Index getNumInputChannels() override { return 2; }
    Index getNumOutputChannels() override { return 4; }
    Index getNumMidiInputPorts() override { return 1; }
    Index getNumMidiOutputPorts() override { return 0; }
    void savePresetState (PatcherState& state) override;
    void loadPresetState (MillisecondTime time, const PatcherState& state) override;
    DataRefIndex getNumDataRefs() override { return 2; }
    DataRef* getDataRef (DataRefIndex index) override { return bufferAt (index); }
    MessageIndex getNumMessages() override { return 1; }
    MessageInfo getMessageInfo (MessageIndex index) override;

    DataRef* bufferAt (DataRefIndex index) noexcept;
    SampleRate sampleRate() const noexcept { return clock.sampleRate; }
    Index maxBlockSize() const noexcept { return maxBlock; }
    MillisecondTime getCurrentTime() const noexcept override { return clock.currentTime; }
    void syncTime (MillisecondTime time) noexcept override;
    // STORE's Style gain on the damped signals.
    void setStyleGain (double gain) override
    {
        styleGain = gain;
        styleGainGlide.set (gain);
    }

    // EventTarget. A MIDI control change moves the parameters of the controller map; the plug-in hands
    // the patch no MIDI, so only the runtime's MIDI path reaches it.
    void processMidiEvent (MillisecondTime time, int port, const std::uint8_t* data, Index length) override;
    void processClockEvent (MillisecondTime time, ClockId id, bool hasValue, ParameterValue value) override;
    void onOutletEvent (EngineLink* sender, OutletIndex index, ParameterValue value,
                        MillisecondTime time) override;
    void onBufferUpdate (DataRefIndex index, MillisecondTime time) override;
    void onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                          ParameterValue value) override;
    void onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                        const list& values) override;
    void onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;
    // The text of a tag or object name the top patcher or one of its children knows, else "".
    const char* tagToName (MessageTag tag) override;
    void onTempo (MillisecondTime time, double bpm) override;
    void onTransport (MillisecondTime time, int state) override;
    void onBeatTime (MillisecondTime time, double beats) override;
    void onTimeSignature (MillisecondTime time, int numerator, int denominator) override;
    void onBarBeatUnits (MillisecondTime time, int bars, int beats, double units) override;

    // Top-level control objects (ramp inlets, scalers, sample rate).
    void sendPredelayToRamp (double ms);
    void scaleSizeList (std::span<const double> values);
    void scaleDecayList (std::span<const double> values);
    void setSmoothingRampLengths (double rate) noexcept;
    void sendVersionSum (double sum) noexcept;
    void sendToneList();
    void sendListToScaledSumNetworks (const list& values);
    void sendSwitchListToDelayUnits (const list& values);

    // List routing: the selections that make the list stores send (Sphere's top-level stores are the
    // source positions'), the equaliser lists, the Style sender into STORE.
    void selectSphereLists (double x);
    void selectStoreSphereLists (double x);
    void selectContourLists (double x);
    void selectTLists (double x);
    void sendListToEqBands (const list& values);
    void sendStyleToStore (double s);

    // The first global index of a child's parameters: the patch's own parameter count plus the counts of
    // the children before it, the voice array counted once (every voice gets the first voice's offset).
    // 0 for what is no child.
    ParameterIndex parameterOffsetOf (const ChildPatcher* child);

    // Read access for tests and diagnostics.
    const PatcherClock& timing() const noexcept { return clock; }
    Index signalCapacity() const noexcept { return zeroBuffer.size(); }
    const TransportModel& transport() const noexcept { return transportModel; }
    double beatTimeAt (MillisecondTime time) const noexcept
    {
        return transportModel.beatTimeAt (transportBlock(), time);
    }
    const PredelayLine& predelayLine (int k) const noexcept { return k == 0 ? predelayLineL : predelayLineR; }
    const SegmentRamp& predelayRampObject() const noexcept { return predelayRamp; }
    const SmoothingRamp& sizeSmootherObject() const noexcept { return sizeSmoother; }
    double predelayMs() const noexcept { return keptPredelayMs; }
    // The value of a top-level number box by its patch name ("number_obj-13"); 0 for an unknown name.
    double numberBoxValue (std::string_view patchName) const noexcept;
    // The format of a top-level number box by its patch name; -1 for an unknown name.
    int numberBoxFormat (std::string_view patchName) const noexcept;
    const list& messageBoxList (std::string_view patchName) const noexcept;

private:
    // Declared before the children so that they outlive them (the children go first, in reverse order).
    DataRef predelayRefL, predelayRefR;
    PredelayLine predelayLineL, predelayLineR;

public:
    // The children in member order (the source positions' voices and stores one by one, in the order
    // SourcePositions declares them): each adds itself to `children` as it is constructed, so these
    // declarations are the one place their order is written.
    static constexpr std::size_t childCount = 26 + SourcePositions::childCount;
    ChildList<ChildPatcher, childCount> children;
    Listed<PreDiffuserA> preA{children};
    Listed<ReverbCoreChild> reverbCore{children};
    Listed<ZubBypass> zubBypass{children};
    Listed<FadeSwitchAL> fadeAL{children};
    Listed<BinauralChild> zub{children};
    Listed<DelayUnitA> delayUnitA{children};
    Listed<GainMatrixA> mtrxA{children};
    Listed<Room1Blur> blur{children};
    Listed<Room1Damping> damp1{children};
    Listed<DryWetMix> mix{children};
    Listed<FadeSwitchAR> fadeAR{children};
    Listed<DelayUnitB> delayUnitB{children};
    Listed<FadeSwitchBL> fadeBL{children};
    Listed<OutputSectionChild> out{children};
    Listed<PreDiffuserB> preB{children};
    Listed<GainMatrixB> mtrxB{children};
    Listed<FadeSwitchBR> fadeBR{children};
    Listed<Room2Damping> damp{children};
    Listed<FadeSwitchCL> fadeCL{children};
    Listed<DelayUnitC> delayUnitC{children};
    Listed<PreDiffuserC> preC{children};
    Listed<GainMatrixC> mtrxC{children};
    Listed<FadeSwitchCR> fadeCR{children};
    Listed<SettingsStore> store{children};
    SourcePositions positions{children, *this, zub};
    Listed<VersionReceiverChild> versionReceiver{children};
    Listed<ContourList> c{children};

private:
    // Top-level number boxes, by role, in the order of their patch names ("number_obj-5" first); boxTable()
    // names each.
    enum Box : int
    {
        elevationBox,
        azimuthBox,
        amountBox,
        sphereBox,
        room1GateBox,
        amountPercentBox,
        decayBox,
        sizeBox,
        room2GateBox,
        styleRangeBox,
        crosstalkBox,
        styleBox,
        sphereLiteValueBox,
        smoothingDownBox,
        smoothingUpBox,
        sphereLiteBox,
        modBox,
        lowCutBox,
        highCutBox,
        midFreqBox,
        midGainBox,
        volumeBox,
        binauralBypassBox,
        contourBox,
        room1to2Box,
        predelayBox,
        contourFadeBox,
        sizeLimitBox,
        widthBox,
        sphereStdBox,
        spareBox,
        boxCount
    };
    double toBox (Box b, double v) noexcept { return boxes[b].setValue (v); }

    void setDefaults();
    void setupObjects();
    void allocateDataRefs();
    void scheduleStartupEvents();
    void pushParameterOrder (ParameterIndex index, std::uint64_t order);
    void quickSortLists (std::int64_t low, std::int64_t high) noexcept;
    std::int64_t partitionLists (std::int64_t low, std::int64_t high) noexcept;
    void processBlock (ConstSignalArray inputs, Index numInputs, SignalArray outputs, Index numOutputs,
                       Index n) noexcept;
    // processBlock's stages, in order; each names the signals it reads and writes.
    void inputAndPredelay (const double* in0, const double* in1, int n) noexcept;
    void storeAndDamping (Index count) noexcept;
    void coreMatricesAndDiffusers (Index count) noexcept;
    void binauralFadesAndDelays (Index count) noexcept;
    void outputMixAndBypass (const double* in0, const double* in1, double* out0, double* out1, double* out2,
                             double* out3, Index count) noexcept;
    void runChild (ChildPatcher& child, std::initializer_list<const double*> in,
                   std::initializer_list<double*> outs, Index n) noexcept;
    void setterReach (ParameterIndex index, double v);
    // Delivers start-up object k: its stored list into its action.
    void startupMessage (std::size_t k);
    // The start-up object with this clock id or patch-name hash, or startupCount.
    static std::size_t findStartupById (ClockId id) noexcept;
    static std::size_t findStartupByName (MessageTag nameHash) noexcept;
    // A name the top patcher itself knows (its own tags and objects), or null.
    static const char* ownName (MessageTag tag) noexcept;
    // "valin" on a number box: the box's rule, then the chain that follows it.
    void boxInput (Box b, double v);
    // A top-level number box: its patch name, its format after set-up (0 truncates, floatFormat keeps
    // doubles), its range (infinite bounds: none) and what a value does after the box's own rule. The
    // table lists them in the order of Box and is read by defaults, set-up, name lookup and dispatch.
    struct BoxSpec
    {
        Box box;
        const char* name;
        int format;
        double lo, hi;
        void (*action) (rnbomatic& top, double x);
    };
    static const std::array<BoxSpec, boxCount>& boxTable() noexcept;
    void toggleInput (double v);
    // A top-level message addressed to one of the boxes or message boxes (-1: none).
    static int findBox (MessageTag objectId) noexcept;
    MessageBox* findMessageBox (MessageTag objectId) noexcept;
    TransportModel::Block transportBlock() const noexcept;
    double* sig (int k) noexcept { return signals[static_cast<Index> (k)].data(); }
    std::array<SignalBuffer*, signalCount + 2> allSignalBuffers() noexcept;

    PatcherClock clock;
    XoshiroState seedingState{}; // where initialise draws its objects' seeds from
    Index maxBlock = 0;
    bool signalsAllocated = false;
    bool initialized = false;
    bool topSetupDone = false;
    std::array<SignalBuffer, signalCount> signals;
    SignalBuffer zeroBuffer, dummyBuffer;

    double keptPredelayMs = 0.0;
    DryDelay dryDelay;
    // Written by whoever runs the blocks (the preparing thread primes them), read by the audio thread.
    std::atomic<double> hiddenPeak{0.0};

    std::array<double, param::count> values{};
    std::array<double, param::count> lastNotified{};
    std::array<NumberBox, boxCount> boxes;
    Toggle bypassToggle;
    MessageBox bypassTimeBox; // the bypass ramp's time in ms
    MessageBox spareListBox;  // a stored list that nothing reads

    SegmentRamp bypassRamp, predelayRamp, mixRamp, decayRamp;
    SmoothingRamp sizeSmoother, sizeLimitSmoother;
    double smoothingUpFactor = 0.05, smoothingDownFactor = 0.2;
    double lastSmoothingRate = 0.0;
    double lastSmoothingUp = 0.0, lastSmoothingDown = 0.0;
    ScaleObject sizeScale, decayScale;
    list sizeScaleOutput, decayScaleOutput, decayScaleOutputCopy;
    double room1Gate = 1.0, room2Gate = 1.0, styleGain = 1.0;
    Glide styleGainGlide; // styleGain as it glides there
    list room1Lists[2], room2Lists[2];
    DivideObject amountDivider{100.0};
    LookupObject sphereLiteLookup, modLookup;
    list tone;
    double versionSum = 0.0, versionSumCopy = 0.0;
    double versionLeft = 0.0, versionRight = 1.0;

    // List routing.
    double sphereSelected = 0.0, contourSelected = 0.0, styleValue = 0.0;
    int sphereGate = 0; // 1 passes Sphere_Std, 2 Sphere_Lite
    double heldSphereStd = 0.0, heldSphereLite = 0.0;
    list switchListCopy, scaledSumListCopy;

    // The outlet of STORE's equaliser stores.
    MemberListInlet<rnbomatic> eqBandsInlet{*this, &rnbomatic::sendListToEqBands};

    TransportModel transportModel;
    list orderIndices;
    std::vector<std::uint64_t> orderValues;

    // A start-up object (loadmess, loadbang): its patch name, clock id, stored value (none for the
    // loadbang) and what its delivery sets off. The table lists them in scheduling order.
    struct StartupObject
    {
        const char* name;
        ClockId id;
        bool hasValue;
        double value;
        void (*action) (rnbomatic& top, const list& stored);
    };
    static constexpr std::size_t startupCount = 13;
    static const std::array<StartupObject, startupCount>& startupObjects() noexcept;
    // The stored lists, built from the table at construction so that a delivery never allocates.
    std::array<list, startupCount> startupLists;
};

using TopPatcher = rnbomatic<EXTERNALENGINE>;

} // namespace RNBO
