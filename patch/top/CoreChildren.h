#pragma once

// The children of the top patcher that belong to the reverb core and the output section: each a named
// place of a unit in patch/core or patch/output.
//
// Threads: as ChildPatcher.

#include "patch/NamedChild.h"
#include "patch/core/BinauralChild.h"
#include "patch/core/Blur.h"
#include "patch/core/ControlVoices.h"
#include "patch/core/Damping.h"
#include "patch/core/DelayUnit.h"
#include "patch/core/GainMatrix.h"
#include "patch/core/GatedSwitchBank.h"
#include "patch/core/Mix.h"
#include "patch/core/PreDiffuser.h"
#include "patch/core/ReverbCore.h"
#include "patch/core/VersionReceiver.h"
#include "patch/output/OutputSection.h"

namespace RNBO
{

// The patch name the six control voices share (also their key in a preset's child states).
inline constexpr ChildName controlVoiceName{"p_obj-226"};

using RNBOSubpatcher_696 = NamedChild<PreDiffuser, "pre-A">;
using RNBOSubpatcher_710 = NamedChild<PreDiffuser, "pre-B">;
using RNBOSubpatcher_716 = NamedChild<PreDiffuser, "pre-C">;
using RNBOSubpatcher_697 = NamedChild<ReverbCore, "p_obj-293">;
using RNBOSubpatcher_698 = NamedChild<BypassRouter, "ZUB-bypass">;
using RNBOSubpatcher_699 = NamedChild<FadeSwitch, "p_obj-123">;
using RNBOSubpatcher_706 = NamedChild<FadeSwitch, "p_obj-122">;
using RNBOSubpatcher_708 = NamedChild<FadeSwitch, "p_obj-120">;
using RNBOSubpatcher_712 = NamedChild<FadeSwitch, "p_obj-119">;
using RNBOSubpatcher_714 = NamedChild<FadeSwitch, "p_obj-110">;
using RNBOSubpatcher_718 = NamedChild<FadeSwitch, "p_obj-108">;
using RNBOSubpatcher_702 = NamedChild<GainMatrix, "mtrx-A">;
using RNBOSubpatcher_711 = NamedChild<GainMatrix, "mtrx-B">;
using RNBOSubpatcher_717 = NamedChild<GainMatrix, "mtrx-C">;
using RNBOSubpatcher_703 = NamedChild<Blur, "Blur~">;
using RNBOSubpatcher_704 = NamedChild<Damping<1.0>, "Damp~[1]">; // cutoff in Hz
using RNBOSubpatcher_713 = NamedChild<Damping<1.8>, "Damp~">;    // cutoff / 1.8
using RNBOSubpatcher_705 = NamedChild<Mix, "Mix~">;
using RNBOSubpatcher_709 = NamedChild<OutputSection, "OUT">;
using RNBOSubpatcher_720 = NamedChild<ControlVoice, controlVoiceName>;
using RNBOSubpatcher_695 = VoiceModulo;
using RNBOSubpatcher_724 = NamedChild<VersionReceiver, "p_obj-145">;

// The delay units differ in the gen~ object naming their lines and what their message box holds after
// set-up.
class RNBOSubpatcher_701 : public DelayUnit
{
public:
    RNBOSubpatcher_701() : DelayUnit ("p_obj-73", "gen_05", {1500.0, 0.354813, 0.75}) {}
};
class RNBOSubpatcher_707 : public DelayUnit
{
public:
    RNBOSubpatcher_707() : DelayUnit ("p_obj-65", "gen_06", {1500.0, 0.281838, 0.75}) {}
};
class RNBOSubpatcher_715 : public DelayUnit
{
public:
    RNBOSubpatcher_715() : DelayUnit ("p_obj-47", "gen_09", {0.0, 1500.0, 0.446684, 0.75}) {}
};

} // namespace RNBO
