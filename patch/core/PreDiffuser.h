#pragma once

// "pre-A", "pre-B", "pre-C": the allpass pre-diffusers on a gain matrix's pair, the size signal as third
// input. The list stores write their route selector and settings through PreDiffuserInlet.
//
// Threads: as ChildPatcher; the inlet's calls arrive on the thread on which the engine processes the patch.

#include "patch/ChildPatcher.h"
#include "patch/objects/DelayTimeFollower.h"
#include "patch/objects/FeedbackDelayFilters.h"
#include "patch/objects/Glide.h"

#include <array>
#include <span>

namespace RNBO
{

// A pre-diffuser as the stores s, s[3], s[2] and s[1] see it.
class PreDiffuserInlet : public virtual TimedPatcher
{
public:
    virtual void setRouteSelector (double value) = 0;
    // Setting 1 is the delay scale, 2 the gain scale, 3 the output gain (each written to both lines).
    virtual void setSetting (int setting, double value) = 0;
};

// One allpass~ per channel whose delay and gain follow the size signal, scaled by the stores' settings:
// delay = c x delay scale (ms), gain = (c / 1.6) x gain scale, output x output gain, where c is the size
// signal (through a DelayTimeFollower: its moves bend the pitch without a click) when the selector is 1
// (1 <= v < 2) and 0 otherwise. With scales 0, or another selector, each channel is a one-sample delay
// times its output gain. Once it has sounded, new settings cross-fade in
// (over Glide's time): a second pair of all-passes starts from silence at the new settings, its input
// fading in, while the pair in use goes on at the old ones; then it takes over. A switch of the sphere
// makes no click.
class PreDiffuser : public ChildPatcher, public PreDiffuserInlet
{
public:
    enum In : Index
    {
        Left,
        Right,
        Size,
        inCount
    };

    // The longest delay the all-passes serve (ms): the largest size times the largest delay scale the
    // stores hold.
    static const double longestDelayMs;

    // The place's allpass~ objects come from the table below.
    explicit PreDiffuser (const char* name);

    void setRouteSelector (double value) override { selector = value; }
    void setSetting (int setting, double value) override;

    // Storage of the four lines at set-up. May allocate.
    void setupObjects() override;

    // pre-A's display object is left out: it only watched the size signal. Its names are still known
    // and its messages still accepted (they change nothing).
    const char* tagToName (MessageTag tag) override;

    double selectorValue() const noexcept { return selector; }
    // Delay scale, gain scale and output gain of the first channel (the stores write both alike).
    std::array<double, 3> settings() const noexcept { return {delayScale[0], gainScale[0], outputGain[0]}; }
    const AllpassFilter& allpass (int k) const noexcept { return inUse()[static_cast<std::size_t> (k)]; }

protected:
    void initializeMembers() override;
    void setupObjectsForRate() override;
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override;
    // Only a cross-fade moves by itself: one in flight (or still to be set up) runs on silence.
    void restObjects (Index n) noexcept override;

private:
    struct Settings
    {
        double delay, gain, level;
    };
    std::array<AllpassFilter, 2>& inUse() noexcept { return active == 0 ? allpasses : incoming; }
    const std::array<AllpassFilter, 2>& inUse() const noexcept { return active == 0 ? allpasses : incoming; }
    std::array<AllpassFilter, 2>& standby() noexcept { return active == 0 ? incoming : allpasses; }
    void crossfade (const SampleValue* const* in, SampleValue* const* out, Index n, bool useSize) noexcept;
    // A piece of a block, its size signal already followed.
    void performPiece (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept;

    std::array<AllpassFilter, 2> allpasses;
    std::array<AllpassFilter, 2> incoming; // the other pair, for a cross-fade
    int active = 0;                        // 0: allpasses in use, 1: incoming
    Glide fade;                            // 0 to 1 while the standby pair fades in
    Settings outgoing{};                   // what the pair in use keeps during a cross-fade
    std::span<const char* const> knownNames;
    double selector = 1.0;
    std::array<double, 2> delayScale{};
    std::array<double, 2> gainScale{};
    std::array<double, 2> outputGain{1.0, 1.0};
    // The size signal as the delay reads take it: lagged while it moves (see DelayTimeFollower).
    DelayTimeFollower sizeFollower;
    bool heard = false; // sound has come in since the lines were last cleared
};

} // namespace RNBO
