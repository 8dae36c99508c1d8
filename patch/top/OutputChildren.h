#pragma once

// "OUT", the output section child of the top patcher, with the members and operations that the top
// patcher's setters, list senders and STORE write. What OUT and its children compute (limiter,
// equaliser, tone filters, EXT chain) comes with the output section; until then OUT's process writes
// silence and its objects keep what is written into them.
//
// Threads: as ChildPatcher.

#include "patch/objects/ListObjects.h"
#include "patch/objects/SegmentRamp.h"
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
    class ToneSection : public TimedObject
    {
    public:
        explicit ToneSection (const ChildPatcher& owner) : TimedObject (owner)
        {
            toneList.reserve (typicalLength);
        }

        // Silent until the tone section is built: each filter recomputes its coefficients here.
        void setLowcutFrequency (double f) noexcept { lowcut = f; }
        void setHighcutFrequency (double f) noexcept { highcut = f; }
        void setMidFrequency (double f) noexcept { midFrequency = f; }
        void setMidGain (double dB) noexcept
        {
            midGainDb = dB;
            midGain = std::pow (10.0, dB * 0.05);
        }

        MessageBox toneListBox;
        list toneList;
        double midGainDb = 0.0, midGain = 0.0;
        double midFrequency = 0.0, highcut = 0.0, lowcut = 0.0;
    };
    using RNBOSubpatcher_666 = ToneSection;

    // One band of "EQ": a key and two settings lists.
    class EqBand : public TimedObject
    {
    public:
        EqBand (const ChildPatcher& owner, double bandKey) : TimedObject (owner), key (bandKey)
        {
            for (auto* l : {&routeInput32, &routeInput31, &settings32, &settings31})
                l->reserve (typicalLength);
        }

        // A list keyed to this band (element 0) passes its rest to "p_obj-32" / "p_obj-31"; any other list
        // is ignored. Silent until the equaliser is built: the filters take the rest there.
        void routeListToP_obj_32 (const list& values) { route (values, routeInput32, settings32); }
        void routeListToP_obj_31 (const list& values) { route (values, routeInput31, settings31); }

        const double key;
        list routeInput32, routeInput31; // the last list each route saw
        list settings32, settings31;     // the last rest each child received

    private:
        void route (const list& values, list& input, list& rest)
        {
            input = values;
            if (values.empty() || values[0] != key)
                return;
            rest.clear();
            for (Index i = 1; i < values.size(); ++i)
                rest.push (values[i]);
        }
    };
    using RNBOSubpatcher_657 = EqBand;
    using RNBOSubpatcher_658 = EqBand;
    using RNBOSubpatcher_659 = EqBand;

    // "EQ": three bands keyed 3, 2, 1.
    class Equaliser : public TimedObject
    {
    public:
        explicit Equaliser (const ChildPatcher& owner)
            : TimedObject (owner), bands{{{owner, 3.0}, {owner, 2.0}, {owner, 1.0}}}
        {
        }
        std::array<EqBand, 3> bands;
    };
    using RNBOSubpatcher_665 = Equaliser;

    // "lim" inside "LIM": the look-ahead limiter.
    class Limiter : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        // Silent until the limiter is built: its look-ahead delay lines take their lengths here.
        void setupObjects() {}
        // Silent until the limiter is built: its delay lines allocate here.
        void allocateBuffers() {}

        bool muted = true;
        LimiterSettings settings;
    };
    using RNBOSubpatcher_644 = Limiter;

    // "LIM": the limiter's selectors around "lim".
    class LimiterStage : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        LimiterModeState mode;
        Limiter lim{owner};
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
    // Re-times OUT; its start-up objects' clock events come with the output section.
    void scheduleStartupEvents (MillisecondTime time) { syncTime (time); }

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
    ToneSection p_obj_71{*this};
    Equaliser EQ{*this};
    LimiterStage LIM{*this};
    StyleLevel p_obj_74{*this};

protected:
    void initializeMembers() override;
    // The limiter's envelope coefficients follow the rate: a new rate re-applies its kept settings.
    void setupObjectsForRate() override { LIM.settingsInlet.setSampleRate (sampleRate()); }
    // Silent until the output section is built.
};

} // namespace RNBO
