#pragma once

#include "patch/objects/ControlValues.h"
#include "patch/objects/DelayLine.h"
#include "patch/objects/Glide.h"
#include "patch/objects/ListObjects.h"
#include "patch/ChildPatcher.h"
#include "patch/WideClones.h"

#include <array>
#include <initializer_list>
#include <string>

namespace RNBO
{

// "p_obj-9", the inner network of a switched delay unit: a damped, sign-alternating ping-pong echo.
// Input 1 reaches output 2 after the time D at -0.5, comes back to output 1 after another 1 ms + D at
// +0.25, and so on; input 2 takes the mirror path. Each arrival passes a one-pole low-pass at the
// cutoff and is scaled by the gain.
//
// Threads: setupObjects and prepare on the preparing thread (they may allocate);
// setDelayParameters and process on the audio thread, allocation-free.
class DelayNetwork : public TimedObject
{
public:
    // The four lines in set-up order; capacities fit 1 ms and 10 ms at 192 kHz.
    static constexpr std::array<double, 4> lineSizes{192.0, 192.0, 1920.0, 1920.0};

    // genObject names the lines, e.g. "gen_05" gives "gen_05_delay_1".
    DelayNetwork (ChildPatcher& owner, const std::string& genObject);

    void initializeMembers() override;
    void setupObjects() override;
    // On a new rate or block size (or forced): clears the lines, positions kept inside the capacity.
    void prepare (SampleRate rate, Index maxBlockSize) override;

    // Tail elements of a settings list: cutoff (Hz), gain, time (ms); absent ones keep their values. Once
    // the network has sounded, they glide there (Glide; the time more slowly).
    void setDelayParameters (const list& tail) noexcept;
    // Not 0 mutes. Once the network has sounded, its echo fades out (the network running on) before the
    // unit passes its input alone, and an echo that comes back fades in: no click either way.
    void setMuted (int m) noexcept;
    // Whether the echo is heard (or fading out): the unit then runs the network even while muted.
    bool sounding() const noexcept { return echo.value() != 0.0 || echo.moving(); }
    // Whether a setting or the echo is on its way to a new value.
    bool gliding() const noexcept
    {
        return timeGlide.moving() || gainGlide.moving() || cutoffGlide.moving() || echo.moving();
    }
    // Audio has run: from now on new settings glide.
    void start() noexcept;

    // Inputs 1 and 2 plus their echo, sample by sample (outputs may be the input buffers).
    void process (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override;

    double cutoff = 0.0, gain = 0.0, time = 0.0;
    int muted = 1; // the unit skips the network while this is not 0

private:
    enum Line
    {
        delay1,
        delay2,
        delay3,
        delay5
    };
    template <typename Settings>
    TWV_WIDE_CLONES void run (const SampleValue* const* in, SampleValue* const* out, Index n,
                              Settings settings) noexcept;

    std::array<DelayLine, 4> lines;
    double z1 = 0.0, z2 = 0.0;
    Glide timeGlide, gainGlide, cutoffGlide, echo; // echo: 1 heard, 0 muted
};

// Switched cross-feed delay unit ("p_obj-73", "p_obj-65", "p_obj-47"): adds the inner network's echo
// to a stereo pair of the binaural stage; a muted unit passes its input unchanged. Settings lists
// read [mute, cutoff Hz, gain, time ms].
//
// Threads: as ChildPatcher.
class DelayUnit : public ChildPatcher, public ListReceiver
{
public:
    enum In : Index
    {
        Left,
        Right,
        inCount
    };

    // genObject: the gen~ object that names the network's lines ("gen_05" gives "gen_05_delay_1", ...).
    // startList: what the unit's message box holds after set-up.
    DelayUnit (const char* name, const char* genObject, std::initializer_list<double> startList);

    void setupObjects() override { startListBox.set (startValues); }

    // The list inlet of the settings stores: head (before the split point) mutes, tail sets.
    void receiveList (const list& values) override;
    // D-Crosstalk_debug: not 0 mutes the unit ("BYPASS"), 0 lets the echo through ("ON").
    void setCrosstalkToggle (double v) noexcept;
    // The top level's start-up switch list: kept, and its first element switches like the toggle.
    void keepSwitchList (const list& values);

    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value) override;
    void handleList (MessageTag tag, MessageTag objectId, const list& values) override;
    const char* ownName (MessageTag tag) override;
    // The unit stores nothing: only the empty entry of its network.
    void savePresetState (PatcherState& state) override;

    Toggle crosstalkToggle; // toggle_obj-2: not 0 mutes the echo
    MessageBox startListBox;
    DelayNetwork network;

    const list& lastList() const noexcept { return kept; }

protected:
    void initializeMembers() override;
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override;
    // Settings and echo in flight glide on through silence; held, the lines stand.
    void restObjects (Index n) noexcept override;

private:
    void splitAndApply (const list& values);

    std::string togglePath, messagePath;
    MessageTag toggleId, messageId;
    list kept, head, tail, startValues;
    double splitPoint = 1.0;
};

} // namespace RNBO
