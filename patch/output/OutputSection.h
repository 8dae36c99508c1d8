#pragma once

// "OUT", the output section child of the top patcher: the road that turns the gathered wet pair into the
// finished wet pair (input tilt biquads, EXT chain, equaliser, tone section, trim, Style and volume
// gains, limiter), with what the top patcher's setters, the list senders and STORE write. STORE writes
// through StoreOutputSection. EXT and the tilt designer p_obj-74 are patchers of their own (they have
// clock events); the equaliser, the tone section and the limiter are OUT's timed objects.
//
// Threads: as ChildPatcher; STORE's calls arrive on the thread on which the engine processes the patch.

#include "patch/ChildList.h"
#include "patch/ChildPatcher.h"
#include "patch/objects/Biquad.h"
#include "patch/objects/Glide.h"
#include "patch/objects/ListObjects.h"
#include "patch/output/Equaliser.h"
#include "patch/output/ExtChain.h"
#include "patch/output/Limiter.h"
#include "patch/output/TiltDesigner.h"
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

class OutputSection : public ChildPatcher, public StoreOutputSection, public TiltCoefficientTarget
{
public:
    enum In : Index
    {
        Left,
        Right,
        inCount
    };

    explicit OutputSection (const char* name);

    // OUT's own objects, EXT's and p_obj-74's; its grandchildren follow in member order. May allocate.
    void setupObjects() override;
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    // Re-times OUT and its grandchildren, then schedules the start-up events of the tone section's Q
    // objects, EXT's and p_obj-74's.
    void startUp (MillisecondTime now) override;

    // Volume: the three gains that Volume writes.
    void setVolumeGain (double g) noexcept
    {
        volumeGains = {g, g, g};
        gainGlides[volumeGlide].set (g);
    }

    // What STORE writes (STORE re-times OUT first).
    void setStyleGainPair (double gain) override;
    void setFixedGains (const list& values) override;
    void receiveLimiterSettings (const list& values) override;
    void receiveStyleList (const list& values) override;

    // p_obj-74's outlet: coefficient k of both input biquads.
    void setInputCoefficient (int k, double value) noexcept override;
    const BiquadCoefficients& inputCoefficients() const noexcept { return inputBiquads[0].coefficients(); }

    MessageBox styleGainBox; // message_obj-87: holds a Style gain (+4.5 dB after set-up), never sent
    std::array<double, 3> volumeGains{};
    std::array<double, 2> fixedGains{}; // the trim
    list fixedGainList;
    std::array<double, 2> styleGains{};
    double styleGainKept = 0.0;
    list styleGainList;
    list styleChainList;
    list toneListCopy;

    // The children that are patchers of their own, in member order; the others are objects of OUT.
    // Messages, names and presets reach them through the base.
    ChildList<ChildPatcher, 2> children{*this};
    Listed<ExtChain> EXT{children};
    ToneSection toneSection{*this};
    Equaliser EQ{*this};
    LimiterSection LIM{*this};
    Listed<TiltDesigner> tiltDesigner{children};

protected:
    void initializeMembers() override;
    // "listin" to message_obj-87, then every message to the tone section (EXT and p_obj-74 follow).
    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v) override;
    void handleList (MessageTag tag, MessageTag objectId, const list& values) override;
    // A bang to the message box does nothing: its list is never sent.
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;
    // The input biquads start afresh at a new rate or block size.
    void setupObjectsForRate() override;
    void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;
    // EXT and the tilt designer rest; the input filters, equaliser and limiter stand. Gains or tone
    // settings on their way move with the signal work, so then silence runs through the whole section.
    void restObjects (Index n) noexcept override;

private:
    // The trim, Style and volume gains as they glide to the values above (both channels alike).
    enum GainGlide
    {
        fixedGlide,
        styleGlide,
        volumeGlide,
        gainGlideCount
    };
    std::array<Glide, gainGlideCount> gainGlides;

    std::array<Biquad, 2> inputBiquads;
    std::array<SignalBuffer, 4> work;
};

} // namespace RNBO
