// The top patcher's setters and the control objects they drive (ramp inlets, scalers, voice senders).

#include "patch/top/rnbomatic.h"

#include "patch/top/TopPatcherDetail.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{

using namespace topdetail;

void rnbomatic<EXTERNALENGINE>::setParameterValue (ParameterIndex index, ParameterValue value,
                                                   MillisecondTime time)
{
    // The value is constrained, stored and published before any of its effects run.
    if (index < 0 || index >= param::count)
        return; // the children own no parameters
    syncTime (time);
    const auto k = static_cast<std::size_t> (index);
    const double v = constrainParameterValue (index, value);
    values[k] = v;
    publishParameter (index, false);
    // For Decay, Size_Std and Style_Std the preset-touched notice follows the setter's effects;
    // for every other parameter it comes first. Either way it fires only when the value differs
    // from the last one notified.
    const bool touchedLast = index == param::Decay || index == param::Size_Std || index == param::Style_Std;
    auto touch = [&]
    {
        if (values[k] != lastNotified[k])
        {
            if (auto* engine = getEngine())
                engine->presetTouched();
            lastNotified[k] = values[k];
        }
    };
    if (!touchedLast)
        touch();
    setterReach (index, v);
    if (touchedLast)
        touch();
}

// Step 5 of each setter: what the parameter drives. Most parameters go unchanged into one number box
// (the table); the switch holds those that transform the value or reach further.
void rnbomatic<EXTERNALENGINE>::setterReach (ParameterIndex index, double v)
{
    struct BoxSetter
    {
        ParameterIndex index;
        Box box;
    };
    static constexpr std::array<BoxSetter, 15> boxSetters{{{param::Predelay_Std, predelayBox},
                                                           {param::Amount, amountPercentBox},
                                                           {param::Azimuth, azimuthBox},
                                                           {param::Width, widthBox},
                                                           {param::Volume, volumeBox},
                                                           {param::Lowcut_Std, lowCutBox},
                                                           {param::Highcut_Std, highCutBox},
                                                           {param::Mid_freq_Std, midFreqBox},
                                                           {param::Mid_gain_Std, midGainBox},
                                                           {param::D_room1_debug, room1GateBox},
                                                           {param::D_room2_debug, room2GateBox},
                                                           {param::D_room1to2_debug, room1to2Box},
                                                           {param::D_ZUB_debug, binauralBypassBox},
                                                           {param::D_Crosstalk_debug, crosstalkBox},
                                                           {param::Contour_Std, contourBox}}};
    // A table parameter goes to its box unchanged and ends the setter here.
    for (const auto& setter : boxSetters)
        if (setter.index == index)
            return boxInput (setter.box, v);

    const double now = getCurrentTime();
    switch (index)
    {
    case param::Decay:
    {
        // Decay takes the normalised value, clamped to 0..1, through decayScale into the decay
        // ramp.
        const double n = std::clamp (convertToNormalizedParameterValue (index, v), 0.0, 1.0);
        scaleDecayList (Single{n}.span());
        break;
    }
    case param::Size_Std:
    {
        const double c1 = std::clamp (convertToNormalizedParameterValue (index, v), 0.0, 1.0);
        // The size limit is the normalised value held to 0.4..0.8: 0.9 gives 0.8 and 0.2 gives
        // 0.4. The size scale still receives the full 0..1 value.
        sizeLimitSmoother.setTarget (toBox (sizeLimitBox, std::clamp (c1, 0.4, 0.8)));
        scaleSizeList (Single{c1}.span());
        break;
    }
    case param::Elevation:
        // Clamped to ±85 here, tighter than the elevation box's own ±90 range.
        boxInput (elevationBox, std::clamp (v, -85.0, 85.0));
        break;
    case param::Mod_Std:
        // When the lookup yields nothing, the mod box is left untouched.
        if (const auto m = modLookup.lookup (Single{v}.span()))
            boxInput (modBox, *m);
        break;
    case param::D_ZUB_A_debug:
    case param::D_ZUB_B_debug:
    case param::D_ZUB_C_debug:
    {
        const std::array<std::array<FadeSwitch*, 2>, 3> pairs{
            {{&fadeAL, &fadeAR}, {&fadeBL, &fadeBR}, {&fadeCL, &fadeCR}}};
        // index - D_ZUB_A_debug picks the pair, so the three debug indices must be consecutive in
        // A, B, C order.
        for (auto* fade : pairs[static_cast<std::size_t> (index - param::D_ZUB_A_debug)])
        {
            fade->syncTime (now);
            fade->setChoice (v);
        }
        break;
    }
    case param::D_countour_debug:
        // The box gets the inverse: 1 gives 0 and 0 gives 1.
        boxInput (contourFadeBox, 1.0 - v);
        break;
    case param::Bypass:
        toggleInput (v);
        break;
    case param::Sphere_Std:
        // Held so that switching editions with D_Sphere_debug can resend it.
        heldSphereStd = v;
        boxInput (sphereStdBox, v);
        break;
    case param::Sphere_Lite:
        // The raw value is shown as it is; only the lookup result is held and sent on, and nothing
        // is sent when the lookup yields nothing.
        toBox (sphereLiteValueBox, v);
        if (const auto r = sphereLiteLookup.lookup (Single{v}.span()))
        {
            heldSphereLite = *r;
            boxInput (sphereLiteBox, *r);
        }
        break;
    case param::Style_Std:
    {
        const double n = std::clamp (convertToNormalizedParameterValue (index, v), 0.0, 1.0);
        boxInput (styleBox, n);
        break;
    }
    case param::D_Sphere_debug:
        // The newly opened edition delivers its held value again; the other stops at the gate.
        sphereGate = static_cast<int> (std::trunc (v + 1.0));
        boxInput (sphereLiteBox, heldSphereLite);
        boxInput (sphereStdBox, heldSphereStd);
        break;
    default:
        break;
    }
}

void rnbomatic<EXTERNALENGINE>::sendPredelayToRamp (double ms)
{
    keptPredelayMs = ms;
    // Milliseconds become samples at the clock's rate: 50 ms at 48000 Hz is 2400 samples. The
    // millisecond value is kept as well.
    predelayRamp.setSegments (Single{ms * clock.sampleRate * 0.001}.span(), clock);
}

void rnbomatic<EXTERNALENGINE>::scaleSizeList (std::span<const double> input)
{
    sizeScaleOutput.clear();
    for (const double x : input)
        sizeScaleOutput.push (sizeScale.map (x));
    // Only the first mapped element reaches the size box and the smoother; an empty input sets 0.
    const double first = sizeScaleOutput.empty() ? 0.0 : sizeScaleOutput[0];
    sizeSmoother.setTarget (toBox (sizeBox, first));
}

void rnbomatic<EXTERNALENGINE>::scaleDecayList (std::span<const double> input)
{
    decayScaleOutput.clear();
    for (const double x : input)
        decayScaleOutput.push (decayScale.map (x));
    // The mapped list is kept in a second copy before its first element, or 0, goes through the
    // decay box to the ramp.
    decayScaleOutputCopy = decayScaleOutput;
    const double first = decayScaleOutput.empty() ? 0.0 : decayScaleOutput[0];
    decayRamp.setSegments (Single{toBox (decayBox, first)}.span(), clock);
}

void rnbomatic<EXTERNALENGINE>::setSmoothingRampLengths (double rate) noexcept
{
    lastSmoothingRate = rate;
    // Lengths scale with the given rate: with the default factors 0.05 and 0.2, a rate of 48000
    // gives 2400 up and 9600 down.
    lastSmoothingDown = rate * smoothingDownFactor;
    lastSmoothingUp = rate * smoothingUpFactor;
    sizeSmoother.setLengths (lastSmoothingUp, lastSmoothingDown);
    sizeLimitSmoother.setLengths (lastSmoothingUp, lastSmoothingDown);
    toBox (smoothingDownBox, lastSmoothingDown);
    toBox (smoothingUpBox, lastSmoothingUp);
}

void rnbomatic<EXTERNALENGINE>::sendVersionSum (double sum) noexcept
{
    versionSum = versionSumCopy = sum;
    versionReceiver.syncTime (getCurrentTime());
    // When the receiver acts on the sum, the top patcher takes up the receiver's time.
    if (versionReceiver.receive (sum))
        syncTime (versionReceiver.getCurrentTime());
}

void rnbomatic<EXTERNALENGINE>::sendToneList()
{
    out.syncTime (getCurrentTime());
    // The whole four-element tone list is copied into the output section before the tone section
    // receives it.
    out.toneListCopy = tone;
    auto& section = out.toneSection;
    section.syncTime (out.getCurrentTime());
    section.receiveToneList (tone);
}

void rnbomatic<EXTERNALENGINE>::sendListToScaledSumNetworks (const list& l)
{
    // Both cross-feed networks keep the whole list but fill their settings with its first element,
    // or with 0 when the list is empty.
    const double first = l.empty() ? 0.0 : l[0];
    scaledSumListCopy = l;
    reverbCore.syncTime (getCurrentTime());
    for (auto* network : {&reverbCore.crossFeedL, &reverbCore.crossFeedR})
    {
        network->syncTime (reverbCore.getCurrentTime());
        network->keptList = l;
        network->settings.fill (first);
    }
}

void rnbomatic<EXTERNALENGINE>::sendSwitchListToDelayUnits (const list& l)
{
    switchListCopy = l;
    // Each delay unit is synced to the top patcher's time and keeps the same list.
    for (DelayUnit* unit : std::initializer_list<DelayUnit*>{&delayUnitA, &delayUnitB, &delayUnitC})
    {
        unit->syncTime (getCurrentTime());
        unit->keepSwitchList (l);
    }
}

} // namespace RNBO
