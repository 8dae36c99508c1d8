#pragma once

// "OUT", the output section child of the top patcher: the road that turns the gathered wet pair into the
// finished wet pair (input tilt biquads, EXT chain, equaliser, tone section, trim, Style and volume
// gains, limiter), with the members and operations that the top patcher's setters, list senders and
// STORE write.
//
// Threads: as ChildPatcher.

#include "patch/objects/Biquad.h"
#include "patch/objects/ListObjects.h"
#include "patch/output/ExtChain.h"
#include "patch/output/TiltDesigner.h"
#include "patch/store/LimiterInlets.h"
#include "patch/store/StoreTargets.h"
#include "patch/top/ChildPatcher.h"

#include <array>
#include <cmath>

namespace RNBO
{

class RNBOSubpatcher_709 final : public ChildPatcher, public StoreOutputSection, public TiltCoefficientTarget
{
public:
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

    using RNBOSubpatcher_667 = RNBO::RNBOSubpatcher_667;
    using RNBOSubpatcher_668 = RNBO::RNBOSubpatcher_668;

    RNBOSubpatcher_709() : ChildPatcher ("OUT", 2, 0, 2)
    {
        fixedGainList.reserve (typicalLength);
        styleGainList.reserve (typicalLength);
        styleChainList.reserve (typicalLength);
        toneListCopy.reserve (typicalLength);
    }

    // Object set-up in the top patcher's order. May allocate.
    void setupObjects();
    // The delay memory of the descendants that own lines: the limiter's, then del's (Blur~ takes its own
    // in prepare). May allocate.
    void allocateBuffers();
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    // Re-times OUT and its children and schedules the start-up events of EXT and p_obj-74.
    void scheduleStartupEvents (MillisecondTime time);

    // Volume: the three gains that Volume writes.
    void setVolumeGain (double g) noexcept { volumeGains = {g, g, g}; }

    // What STORE writes (STORE re-times OUT first).
    void setStyleGainPair (double gain) override;
    void setFixedGains (const list& values) override;
    void receiveLimiterSettings (const list& values) override;
    void receiveStyleList (const list& values) override;

    // p_obj-74's outlet: coefficient k of both input biquads.
    void setInputCoefficient (int k, double value) noexcept override;
    const BiquadCoefficients& inputCoefficients() const noexcept { return inputBiquads[0].coefficients(); }

    void onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                          ParameterValue v) override;
    void onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                        const list& values) override;
    void onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;
    void onBufferUpdate (DataRefIndex index, MillisecondTime time) override;
    const char* tagToName (MessageTag tag) override;

    MessageBox message_obj_87;
    std::array<double, 3> volumeGains{};
    std::array<double, 2> fixedGains{}; // the trim
    list fixedGainList;
    std::array<double, 2> styleGains{};
    double styleGainKept = 0.0;
    list styleGainList;
    list styleChainList;
    list toneListCopy;

    LimiterStage LIM{*this};
    Equaliser EQ{*this};
    ToneSection p_obj_71{*this};
    RNBOSubpatcher_667 EXT;
    RNBOSubpatcher_668 p_obj_74;

protected:
    void initializeMembers() override;
    // The input biquads start afresh; the limiter's envelope coefficients follow the rate.
    void setupObjectsForRate() override;
    void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;

private:
    // The children that are patchers of their own, in member order.
    template <typename Fn> void forEachPatcherChild (Fn&& fn)
    {
        fn (static_cast<ChildPatcher&> (EXT));
        fn (static_cast<ChildPatcher&> (p_obj_74));
    }

    std::array<Biquad, 2> inputBiquads;
    std::array<SignalBuffer, 4> work;
};

} // namespace RNBO
