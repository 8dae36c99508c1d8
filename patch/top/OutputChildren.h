#pragma once

// "OUT", the output section child of the top patcher, with the members and operations that the top
// patcher's setters, list senders and STORE write. The limiter, the equaliser and the tone section are
// the units of patch/output; OUT's own signal road and the EXT chain come with the rest of the output
// section: until then OUT's process writes silence and its objects keep what is written into them.
//
// Threads: as ChildPatcher.

#include "patch/objects/ListObjects.h"
#include "patch/objects/SegmentRamp.h"
#include "patch/output/Equaliser.h"
#include "patch/output/Limiter.h"
#include "patch/output/ToneSection.h"
#include "patch/store/LimiterInlets.h"
#include "patch/store/StoreTargets.h"
#include "patch/top/ChildPatcher.h"

#include <array>
#include <cmath>

namespace RNBO
{

class RNBOSubpatcher_709 final : public ChildPatcher, public StoreOutputSection
{
public:
    // "EXT": delay and blur chain with its contour crossfade ramp.
    class Ext : public TimedObject, public ListReceiver
    {
    public:
        explicit Ext (const ChildPatcher& owner) : TimedObject (owner) { keptList.reserve (typicalLength); }

        // The crossfade ramp's list inlet.
        void scheduleRamp (std::span<const double> values) noexcept
        {
            crossfade.scheduleRamp (values, clock);
        }
        // Silent until the EXT chain is built: elements 0 to 7 become its switch, blur, range and delay
        // settings; the list is kept.
        void receiveList (const list& values) override { keptList = values; }
        // Silent until the EXT chain is built: its delays seed their random generators here.
        void setupDelays() {}
        // Silent until the EXT chain is built: its Blur~ lines seed and take their lengths here.
        void setupBlurLines() {}

        double contour = 0.0;
        SegmentRamp crossfade;
        list keptList;
    };
    using RNBOSubpatcher_667 = Ext;

    // "p_obj-71": low cut, high cut and mid peak.
    using RNBOSubpatcher_666 = ToneSection;
    // "EQ" and its three bands "EQ", "EQ[1]", "EQ[2]".
    using RNBOSubpatcher_657 = EqualiserBand;
    using RNBOSubpatcher_658 = EqualiserBand;
    using RNBOSubpatcher_659 = EqualiserBand;
    using RNBOSubpatcher_665 = Equaliser;
    // "lim" inside "LIM": the look-ahead limiter.
    using RNBOSubpatcher_644 = LookaheadLimiter;

    // "LIM", with the inlets through which STORE's limiter list reaches it and lim.
    class LimiterStage : public LimiterSection
    {
    public:
        using LimiterSection::LimiterSection;
        // The settings list reaches both: the mode inlet first, then lim's settings.
        LimiterModeInlet modeInlet{mode, lim.muted};
        LimiterSettingsInlet settingsInlet{lim.settings};
    };
    using RNBOSubpatcher_664 = LimiterStage;

    // "p_obj-74": the Style level for the output section.
    class StyleLevel : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        double lowerBound = -100.0, upperBound = 0.0, keptValue = 0.0;
    };
    using RNBOSubpatcher_668 = StyleLevel;

    RNBOSubpatcher_709() : ChildPatcher ("OUT", 2, 0, 2)
    {
        fixedGainList.reserve (typicalLength);
        styleGainList.reserve (typicalLength);
        styleChainList.reserve (typicalLength);
        toneListCopy.reserve (typicalLength);
    }

    // Object set-up in the top patcher's order.
    void setupObjects();
    // Silent until the output section is built: OUT's children allocate their delay memory here.
    void allocateBuffers() { LIM.lim.allocateBuffers(); }
    // Re-times OUT and its children; schedules the start-up events of the tone section's Q objects.
    void scheduleStartupEvents (MillisecondTime time);

    // Volume: the three gains that Volume writes.
    void setVolumeGain (double g) noexcept { volumeGains = {g, g, g}; }

    // What STORE writes (STORE re-times OUT first).
    void setStyleGainPair (double gain) override;
    void setFixedGains (const list& values) override;
    void receiveLimiterSettings (const list& values) override;
    void receiveStyleList (const list& values) override;

    MessageBox message_obj_87;
    std::array<double, 3> volumeGains{};
    std::array<double, 2> fixedGains{};
    list fixedGainList;
    std::array<double, 2> styleGains{};
    double styleGainKept = 0.0;
    list styleGainList;
    list styleChainList;
    list toneListCopy;

    Ext EXT{*this};
    RNBOSubpatcher_666 p_obj_71{*this};
    RNBOSubpatcher_665 EQ{*this};
    RNBOSubpatcher_664 LIM{*this};
    StyleLevel p_obj_74{*this};

    // Messages reach OUT's children after OUT has re-timed itself.
    void onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                          ParameterValue v) override;
    void onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& v) override;
    void onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;
    const char* tagToName (MessageTag tag) override;

protected:
    void initializeMembers() override;
    // The children's prepare; the limiter's look-ahead and envelope follow the rate: a new rate re-applies
    // its kept settings.
    void setupObjectsForRate() override;
};

} // namespace RNBO
