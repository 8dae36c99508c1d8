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

using PreDiffuserA = NamedChild<PreDiffuser, "pre-A">;
using PreDiffuserB = NamedChild<PreDiffuser, "pre-B">;
using PreDiffuserC = NamedChild<PreDiffuser, "pre-C">;
using ReverbCoreChild = NamedChild<ReverbCore, "p_obj-293">;
using ZubBypass = NamedChild<BypassRouter, "ZUB-bypass">;
using FadeSwitchAL = NamedChild<FadeSwitch, "p_obj-123">;
using FadeSwitchAR = NamedChild<FadeSwitch, "p_obj-122">;
using FadeSwitchBL = NamedChild<FadeSwitch, "p_obj-120">;
using FadeSwitchBR = NamedChild<FadeSwitch, "p_obj-119">;
using FadeSwitchCL = NamedChild<FadeSwitch, "p_obj-110">;
using FadeSwitchCR = NamedChild<FadeSwitch, "p_obj-108">;
using GainMatrixA = NamedChild<GainMatrix, "mtrx-A">;
using GainMatrixB = NamedChild<GainMatrix, "mtrx-B">;
using GainMatrixC = NamedChild<GainMatrix, "mtrx-C">;
using Room1Blur = NamedChild<Blur, "Blur~">;
using Room1Damping = NamedChild<Damping<1.0>, "Damp~[1]">; // cutoff in Hz
using Room2Damping = NamedChild<Damping<1.8>, "Damp~">;    // cutoff / 1.8
using DryWetMix = NamedChild<Mix, "Mix~">;
using OutputSectionChild = NamedChild<OutputSection, "OUT">;
using ControlVoiceChild = NamedChild<ControlVoice, controlVoiceName>;
using VersionReceiverChild = NamedChild<VersionReceiver, "p_obj-145">;

// The delay units differ in the gen~ object naming their lines and what their message box holds after
// set-up.
class DelayUnitA : public DelayUnit
{
public:
    DelayUnitA() : DelayUnit ("p_obj-73", "gen_05", {1500.0, 0.354813, 0.75}) {}
};
class DelayUnitB : public DelayUnit
{
public:
    DelayUnitB() : DelayUnit ("p_obj-65", "gen_06", {1500.0, 0.281838, 0.75}) {}
};
class DelayUnitC : public DelayUnit
{
public:
    DelayUnitC() : DelayUnit ("p_obj-47", "gen_09", {0.0, 1500.0, 0.446684, 0.75}) {}
};

} // namespace RNBO
