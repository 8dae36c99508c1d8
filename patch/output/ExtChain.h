#pragma once

// "EXT" (ExtChain), the first stereo stage of the output section: the input passes the blur
// diffuser and the random-modulated delay pair, the delayed signal is mixed back into the (gained)
// input and scaled, and a 30 ms crossfade ramp blends that against the untouched input (1: the wet sums,
// 0: the input). Eight settings arrive as one list from STORE; until then both children are muted and
// the gains are 0, so EXT outputs silence while the crossfade stands at 1. Once EXT has sounded, its
// three gains, Blur~'s cut-off and del's mix and cut-off glide to new values (Glide; the children's
// settings in steps of Glide::controlStep samples): a switch of the contour makes no click.
//
// Threads: initialize, setupObjects and prepareToProcess on the preparing thread (they
// may allocate); process, the inlets, messages and clock events on the audio thread, allocation-free.

#include "patch/objects/ControlValues.h"
#include "patch/objects/Glide.h"
#include "patch/objects/ListObjects.h"
#include "patch/objects/SegmentRamp.h"
#include "patch/output/DelayPair.h"
#include "patch/output/OutputBlur.h"
#include "patch/ChildList.h"
#include "patch/ChildPatcher.h"

#include <array>
#include <span>

namespace RNBO
{

class ExtChain : public ChildPatcher, public ListReceiver
{
public:
    static constexpr int settingsCount = 8;

    ExtChain();

    // Set-up of the children: del's lines and random sources, then Blur~'s. May allocate.
    void setupObjects() override;
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    // Re-times EXT and its children and schedules their start-up events and its own.
    void startUp (MillisecondTime now) override;

    // The settings list inlet: kept, then elements 7 down to 0 applied where present:
    // [mute, input gain, blur cut-off Hz, return gain, delay range ms, delay mix, delay cut-off Hz, wet
    // gain].
    void receiveList (const list& values) override;
    // The number form of the same inlet: [x].
    void receiveNumber (double x);
    // The crossfade ramp's list inlet: element 0 is reached in 30 ms from where the ramp stands.
    void scheduleRamp (std::span<const double> values) noexcept { crossfade.scheduleRamp (values, clock); }
    void setMute (double x);
    void setBlurValue (double hz) noexcept;
    void setDelayRange (double ms);

    const list& settings() const noexcept { return keptSettings; }

    // The top patcher's contour box keeps its last value here (1 - D-countour_debug).
    double contour = 0.0;

    // The two children in member order; messages, names and presets reach them through the base.
    ChildList<ChildPatcher, 2> children{*this};
    Listed<RandomDelayPair> del{children};
    Listed<OutputBlurDiffuser> blur{children};

protected:
    void initializeMembers() override;
    // Its start-up event sends the start-up message.
    void onClock (ClockId id, bool hasValue, ParameterValue value) override;
    // The toggle's value mutes the chain; the start-up bang sends the crossfade's first list.
    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v) override;
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;
    void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;
    // Blur~ and del rest where they would run and the crossfade ramp moves on; gains or children's
    // settings on their way move with the signal work, so then silence runs through the whole chain.
    void restObjects (Index n) noexcept override;

private:
    void apply (int element, double value);
    void fireStartupMessage() noexcept;

    enum Gain
    {
        inputSlot,
        returnSlot,
        wetSlot,
        slotCount
    };
    std::array<double, 2>& gains (Gain g) noexcept
    {
        return g == inputSlot ? inputGains : (g == returnSlot ? returnGains : wetGains);
    }
    void setGain (Gain g, double value) noexcept;
    // The wet pair into s0 (left, which holds the gained input left) and b1 (right) from the right input
    // and the delay pair's output d0, d1.
    void performHeld (const double* in1, double* s0, double* b0, double* b1,
                      const double* d0, const double* d1, int n) noexcept;
    void performGliding (const double* in0, const double* in1, double* s0, double* b1, const double* d0,
                         const double* d1, int n) noexcept;

    std::array<double, 2> inputGains{}, returnGains{}, wetGains{};
    // The three gains as they glide (both channels alike), and their values over a block.
    std::array<Glide, slotCount> glides;
    std::array<SignalBuffer, slotCount> gainWork;
    // The children's settings that glide: Blur~'s cut-off, del's mix and del's cut-off.
    enum ChildSlot
    {
        blurSlot,
        mixSlot,
        cutoffSlot,
        childSlotCount
    };
    std::array<Glide, childSlotCount> childGlides;
    bool childGlidesMoving() const noexcept;
    void setChildren (double blurHz, double mix, double cutoffHz) noexcept;
    void runChain (int from, int n) noexcept;
    std::array<const double*, 2> currentInputs{};
    Toggle toggle;
    MessageBox crossfadeStartup{1.0}; // loadmess_obj-5: the crossfade's target, sent once at start-up
    SegmentRamp crossfade{30.0, 1.0};
    list keptSettings, numberInput;
    std::array<double, settingsCount> applied{};
    std::array<SignalBuffer, 5> work;
};

} // namespace RNBO
