#pragma once

// The reverb core's children of the top patcher, by the names the patch gives them: thin classes over
// the units of patch/core, with the inlets through which the list stores reach them.
//
// Threads: as ChildPatcher.

#include "patch/core/BlurDiffuser.h"
#include "patch/core/ControlVoice.h"
#include "patch/core/CrossfeedDelayUnit.h"
#include "patch/core/DampingFilter.h"
#include "patch/core/GainMatrix.h"
#include "patch/core/GatedSwitchBank.h"
#include "patch/core/PreDiffuser.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/ListObjects.h"
#include "patch/objects/PatcherClock.h"
#include "patch/store/IterationObject.h"
#include "patch/store/ListSenders.h"
#include "patch/top/ChildPatcher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace RNBO
{

// A patch name as a template argument.
template <std::size_t N> struct PatchName
{
    constexpr PatchName (const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
    char text[N]{};
};

// A unit under its patch name.
template <typename Unit, PatchName Name> class Named final : public Unit
{
public:
    Named() : Unit (Name.text) {}
};

// Names a pre-diffuser answers besides none: pre-A's display object ("pre-A/number~_obj-21"), which
// watched the size signal and is left out; its messages are still accepted and change nothing.
inline constexpr std::array<const char*, 0> noNames{};
inline constexpr std::array<const char*, 6> preADisplayNames{
    "monitor", "pre-A/number~_obj-21", "assign", "mode", "sig", "setup"};

// "pre-A", "pre-B", "pre-C": the pre-diffuser with its two allpass~ objects and the stores' inlet.
template <PatchName Name, PatchName First, PatchName Second, const auto& Names = noNames>
class NamedPreDiffuser final : public PreDiffuser, public PreDiffuserInlet
{
public:
    NamedPreDiffuser() : PreDiffuser (Name.text, First.text, Second.text) {}

    const char* tagToName (MessageTag tag) override
    {
        for (const char* name : Names)
            if (tagHash (name) == tag)
                return name;
        return "";
    }

    void setRouteSelector (double value) override { setSelector (value); }
    void setSetting (int setting, double value) override
    {
        static constexpr std::array<void (PreDiffuser::*) (double) noexcept, 3> writers{
            &PreDiffuser::setDelayScale, &PreDiffuser::setGainScale, &PreDiffuser::setOutputGain};
        if (setting >= 1 && setting <= 3)
            (this->*writers[static_cast<std::size_t> (setting - 1)]) (value);
    }
};

using RNBOSubpatcher_696 =
    NamedPreDiffuser<"pre-A", "allpass_tilde_01", "allpass_tilde_02", preADisplayNames>;
using RNBOSubpatcher_710 = NamedPreDiffuser<"pre-B", "allpass_tilde_19", "allpass_tilde_20">;
using RNBOSubpatcher_716 = NamedPreDiffuser<"pre-C", "allpass_tilde_21", "allpass_tilde_22">;

// "p_obj-293", the reverb core: four channel inputs (gated Blur~ and Damp~ pairs) and six control
// signals; eight outputs to the three gain matrices.
class RNBOSubpatcher_697 final : public ChildPatcher
{
public:
    // "p_obj-287" and "p_obj-288": scaled-sum networks whose five gain operands D-room1to2_debug writes.
    class ScaledSumNetwork : public TimedObject
    {
    public:
        explicit ScaledSumNetwork (const ChildPatcher& owner) : TimedObject (owner)
        {
            keptList.reserve (typicalLength);
        }
        std::array<double, 5> gains{};
        std::array<double, 4> settings{};
        list keptList;
    };
    using RNBOSubpatcher_640 = ScaledSumNetwork;
    using RNBOSubpatcher_641 = ScaledSumNetwork;

    RNBOSubpatcher_697() noexcept : ChildPatcher ("p_obj-293", 4, 6, 8) {}

    // Silent until the reverb core is built: its noise generators are seeded here.
    void setupObjects() {}
    // Silent until the reverb core is built: its comb and delay memory allocates here.
    void allocateBuffers() {}

    RNBOSubpatcher_640 p_obj_287{*this};
    RNBOSubpatcher_641 p_obj_288{*this};

protected:
    void initializeMembers() override
    {
        for (auto* network : {&p_obj_287, &p_obj_288})
        {
            network->gains = {};
            network->settings = {};
            network->keptList.clear();
        }
    }
};

// "ZUB-bypass" and the six fade switches after the binaural child.
using RNBOSubpatcher_698 = Named<BypassRouter, "ZUB-bypass">;
using RNBOSubpatcher_699 = Named<FadeSwitch, "p_obj-123">;
using RNBOSubpatcher_706 = Named<FadeSwitch, "p_obj-122">;
using RNBOSubpatcher_708 = Named<FadeSwitch, "p_obj-120">;
using RNBOSubpatcher_712 = Named<FadeSwitch, "p_obj-119">;
using RNBOSubpatcher_714 = Named<FadeSwitch, "p_obj-110">;
using RNBOSubpatcher_718 = Named<FadeSwitch, "p_obj-108">;

// "p_obj-73", "p_obj-65", "p_obj-47": switched cross-feed delay units, each with its gen~ object.
template <PatchName Name, PatchName GenObject> class NamedDelayUnit final : public CrossfeedDelayUnit
{
public:
    NamedDelayUnit() : CrossfeedDelayUnit (Name.text, GenObject.text) {}
};
using RNBOSubpatcher_701 = NamedDelayUnit<"p_obj-73", "gen_05">;
using RNBOSubpatcher_707 = NamedDelayUnit<"p_obj-65", "gen_06">;
using RNBOSubpatcher_715 = NamedDelayUnit<"p_obj-47", "gen_09">;

// "mtrx-A", "mtrx-B", "mtrx-C": gain matrices whose cells STORE's groupers write.
template <PatchName Name> class NamedGainMatrix final : public GainMatrix, public CellMatrix
{
public:
    NamedGainMatrix() : GainMatrix (Name.text) {}
    MatrixCellState& cellState() noexcept override { return cells; }
};
using RNBOSubpatcher_702 = NamedGainMatrix<"mtrx-A">;
using RNBOSubpatcher_711 = NamedGainMatrix<"mtrx-B">;
using RNBOSubpatcher_717 = NamedGainMatrix<"mtrx-C">;

// The input pair's damping filters and the blur diffuser after "Damp~[1]".
using RNBOSubpatcher_703 = Named<BlurDiffuser, "Blur~">;
using RNBOSubpatcher_704 = Named<DampingFilter<1.0>, "Damp~[1]">;
using RNBOSubpatcher_713 = Named<DampingFilter<1.8>, "Damp~">;

// "Mix~": equal-power crossfade of the dry pair against the wet pair by the position signal.
class RNBOSubpatcher_705 final : public ChildPatcher
{
public:
    RNBOSubpatcher_705() noexcept : ChildPatcher ("Mix~", 5, 0, 2) {}

    // Gain of one side at position t: a quarter cosine inside (-1, 1), nothing outside.
    static double equalPowerGain (double t) noexcept
    {
        return t > -1.0 && t < 1.0 ? std::cos (t * 1.5707963267948966) : 0.0;
    }

protected:
    // Inputs 1-2 the dry pair, 3-4 the wet pair, 5 the position (0 dry .. 1 wet, limited).
    void perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept override
    {
        for (int channel : {1, 0})
        {
            const SampleValue* dry = in[channel];
            const SampleValue* wet = in[channel + 2];
            SampleValue* result = out[channel];
            for (Index i = 0; i < n; ++i)
            {
                const double x = std::clamp (in[4][i], 0.0, 1.0);
                result[i] = equalPowerGain (x) * dry[i] + equalPowerGain (x - 1.0) * wet[i];
            }
        }
    }
};

// "p_obj-226": the six control voices and their "modulo" children.
using RNBOSubpatcher_720 = ControlVoice;
using RNBOSubpatcher_695 = VoiceModulo;

// "p_obj-145": keeps the sum from the "version" inport and its integer part.
class RNBOSubpatcher_724 final : public ChildPatcher
{
public:
    RNBOSubpatcher_724() noexcept : ChildPatcher ("p_obj-145", 0, 0, 0) {}

    // Returns true when the integer part matches 2 or 1 (its outlet then re-times the parent).
    bool receive (double x) noexcept
    {
        received = x;
        integerPart = std::trunc (x);
        return integerPart == 2.0 || integerPart == 1.0;
    }
    double received = 0.0;
    double integerPart = 0.0;

protected:
    void initializeMembers() override { received = integerPart = 0.0; }
};

} // namespace RNBO
