#pragma once

// "OUT", the output section child of the top patcher: a stereo pair in and out, its grandchildren (EXT
// chain, tone section, equaliser, limiter, Style level) and what the top patcher's setters, the list
// senders and STORE write. STORE writes through StoreOutputSection.
//
// Threads: as ChildPatcher; STORE's calls arrive on the thread on which the engine processes the patch.

#include "patch/ChildPatcher.h"
#include "patch/objects/ListObjects.h"
#include "patch/output/Equaliser.h"
#include "patch/output/ExtChain.h"
#include "patch/output/Limiter.h"
#include "patch/output/ToneSection.h"

#include <array>

namespace RNBO
{

// The output section as STORE sees it. STORE re-times OUT (to the top patcher's time) before each call.
class StoreOutputSection : public virtual TimedPatcher
{
public:
    // Style gain of both channels, linear; OUT also keeps g and the list [g].
    virtual void setStyleGainPair (double gain) = 0;
    // OUT keeps the list; its fixed gain of the right, then of the left channel := element 0.
    virtual void setFixedGains (const list& values) = 0;
    // The limiter settings inlet: LIM's mode inlet and lim's settings.
    virtual void receiveLimiterSettings (const list& values) = 0;
    // OUT keeps the list, re-times p_obj-74 and hands it the Style list (its bounds pick scale or value
    // path).
    virtual void receiveStyleList (const list& values) = 0;
};

class OutputSection : public ChildPatcher, public StoreOutputSection
{
public:
    enum In : Index
    {
        Left,
        Right,
        inCount
    };

    // "p_obj-74": the Style level for the output section.
    class StyleLevel : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        void initializeMembers() override
        {
            lowerBound = -100.0;
            upperBound = 0.0;
            keptValue = 0.0;
        }
        double lowerBound = -100.0, upperBound = 0.0, keptValue = 0.0;
    };

    explicit OutputSection (const char* name);

    // OUT's own objects; its grandchildren follow in member order.
    void setupObjects() override;
    // Start-up: re-times OUT and its children and schedules the start-up events of the tone section's Q
    // objects.
    void startUp (MillisecondTime now) override;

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

    ExtChain EXT{*this};
    ToneSection p_obj_71{*this};
    Equaliser EQ{*this};
    LimiterSection LIM{*this};
    StyleLevel p_obj_74{*this};

    // Messages reach OUT's children after OUT has re-timed itself.
    void onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                          ParameterValue v) override;
    void onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& v) override;
    void onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time) override;
    const char* tagToName (MessageTag tag) override;

protected:
    void initializeMembers() override;
    // Silent until the output section is built.
};

} // namespace RNBO
