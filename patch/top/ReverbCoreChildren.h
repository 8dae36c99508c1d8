#pragma once

// The reverb core's children of the top patcher: their channel counts, the members the top patcher and
// the list stores write, and the operations they call. Each class's signal work comes with the reverb
// core; until then process writes silence ("Silent until ..." below marks each place).
//
// Threads: as ChildPatcher.

#include "patch/core/ReverbCoreNetwork.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/ListObjects.h"
#include "patch/objects/PatcherClock.h"
#include "patch/store/IterationObject.h"
#include "patch/store/ListSenders.h"
#include "patch/top/ChildPatcher.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace RNBO
{

// "pre-A", "pre-B", "pre-C": allpass pre-diffusers on a matrix's pair, the size signal as third input.
class PreDiffuserChild : public ChildPatcher, public PreDiffuserInlet
{
public:
    explicit PreDiffuserChild (const char* name) noexcept : ChildPatcher (name, 2, 1, 2) {}

    // The list stores' inlets (STORE's s, s[3], s[2], s[1]).
    void setRouteSelector (double value) override { routeSelector = value; }
    void setSetting (int setting, double value) override
    {
        if (setting >= 1 && setting <= static_cast<int> (settings.size()))
            settings[static_cast<std::size_t> (setting - 1)] = value;
    }

    // Silent until the pre-diffusers are built: their allpass lines take their lengths here.
    void prepareLines() {}
    // Silent until the pre-diffusers are built: their allpass lines allocate here.
    void allocateBuffers() {}

    // Written by the list senders: 1 <= v < 2 passes the first signal, 2 <= v < 3 the second.
    double routeSelector = 0.0;
    std::array<double, 3> settings{}; // multipliers 1 to 3

protected:
    void initializeMembers() override
    {
        routeSelector = 0.0;
        settings = {};
    }
};

class RNBOSubpatcher_696 final : public PreDiffuserChild
{
public:
    RNBOSubpatcher_696() noexcept : PreDiffuserChild ("pre-A") {}
};
class RNBOSubpatcher_710 final : public PreDiffuserChild
{
public:
    RNBOSubpatcher_710() noexcept : PreDiffuserChild ("pre-B") {}
};
class RNBOSubpatcher_716 final : public PreDiffuserChild
{
public:
    RNBOSubpatcher_716() noexcept : PreDiffuserChild ("pre-C") {}
};

// "p_obj-293", the reverb core: four channel inputs (gated Blur~ and Damp~ pairs) and six control
// signals; eight outputs to the three gain matrices.
using RNBOSubpatcher_697 = ReverbCoreNetwork;

// "ZUB-bypass": input j goes to output 2j (into the binaural child) or 2j+1 (around it).
class RNBOSubpatcher_698 final : public ChildPatcher
{
public:
    RNBOSubpatcher_698() noexcept : ChildPatcher ("ZUB-bypass", 6, 0, 12) {}

    // One selector per route and one stored inlet value; 1 = into the binaural child, 2 = around it.
    std::array<double, 7> routeSelectors{};

protected:
    void initializeMembers() override { routeSelectors = {}; }
    // Silent until the bypass router is built.
};

// The six fade switches after the binaural child.
class FadeSwitchChild : public ChildPatcher
{
public:
    explicit FadeSwitchChild (const char* name) noexcept : ChildPatcher (name, 1, 0, 1) {}

    // The target that process reads and its stored copy (0 or 1).
    void setTarget (double v) noexcept
    {
        target = v;
        storedTarget = v;
    }
    double target = 0.0;
    double storedTarget = 0.0;

protected:
    void initializeMembers() override { target = storedTarget = 0.0; }
    // Silent until the fade switches are built.
};

class RNBOSubpatcher_699 final : public FadeSwitchChild
{
public:
    RNBOSubpatcher_699() noexcept : FadeSwitchChild ("p_obj-123") {}
};
class RNBOSubpatcher_706 final : public FadeSwitchChild
{
public:
    RNBOSubpatcher_706() noexcept : FadeSwitchChild ("p_obj-122") {}
};
class RNBOSubpatcher_708 final : public FadeSwitchChild
{
public:
    RNBOSubpatcher_708() noexcept : FadeSwitchChild ("p_obj-120") {}
};
class RNBOSubpatcher_712 final : public FadeSwitchChild
{
public:
    RNBOSubpatcher_712() noexcept : FadeSwitchChild ("p_obj-119") {}
};
class RNBOSubpatcher_714 final : public FadeSwitchChild
{
public:
    RNBOSubpatcher_714() noexcept : FadeSwitchChild ("p_obj-110") {}
};
class RNBOSubpatcher_718 final : public FadeSwitchChild
{
public:
    RNBOSubpatcher_718() noexcept : FadeSwitchChild ("p_obj-108") {}
};

// "p_obj-73", "p_obj-65", "p_obj-47": switched cross-feed delay units.
class DelayUnitChild : public ChildPatcher, public ListReceiver
{
public:
    // "p_obj-9": the unit's inner delay network.
    class DelayNetwork : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        // Silent until the delay units are built: the inner lines take their lengths here.
        void setupObjects() {}
        // Silent until the delay units are built: the inner lines allocate here.
        void allocateBuffers() {}
        std::array<double, 3> delaySettings{};
        double muted = 0.0;
    };
    using RNBOSubpatcher_642 = DelayNetwork;

    explicit DelayUnitChild (const char* name) : ChildPatcher (name, 2, 0, 2)
    {
        keptList.reserve (typicalLength);
    }

    // D-Crosstalk_debug: 1 skips the inner network ("BYPASS"), 0 enables it.
    void setCrosstalkToggle (double v) noexcept
    {
        toggleValue = v;
        toggleState = v != 0.0 ? 1 : 0;
        toggleStateValue = toggleState;
        p_obj_9.muted = toggleState;
    }

    // The list inlet: head before the split point switches the unit, the tail's first three values are
    // the inner network's delay settings.
    void receiveList (const list& values) override
    {
        keptList = values;
        const Index split = splitPoint < 0.0 ? 0 : static_cast<Index> (splitPoint);
        const Index head = split < values.size() ? split : values.size();
        for (Index i = 0; i < 3 && head + i < values.size(); ++i)
            p_obj_9.delaySettings[i] = values[head + i];
        onOff = (head > 0 && values[0] != 0.0) ? 1 : 0;
    }

    MessageBox message_obj_3;
    DelayNetwork p_obj_9{*this};
    double toggleValue = 0.0;
    int toggleState = 0;
    double toggleStateValue = 0.0;
    list keptList;
    int onOff = 0;
    double splitPoint = 1.0;

protected:
    void initializeMembers() override
    {
        toggleValue = toggleStateValue = 0.0;
        toggleState = onOff = 0;
        splitPoint = 1.0;
        keptList.clear();
        p_obj_9.delaySettings = {};
        p_obj_9.muted = 0.0;
    }
    // Silent until the delay units are built.
};

class RNBOSubpatcher_701 final : public DelayUnitChild
{
public:
    RNBOSubpatcher_701() : DelayUnitChild ("p_obj-73") {}
};
class RNBOSubpatcher_707 final : public DelayUnitChild
{
public:
    RNBOSubpatcher_707() : DelayUnitChild ("p_obj-65") {}
};
class RNBOSubpatcher_715 final : public DelayUnitChild
{
public:
    RNBOSubpatcher_715() : DelayUnitChild ("p_obj-47") {}
};

// "mtrx-A", "mtrx-B", "mtrx-C": 8 x 2 gain matrices on the reverb core's outputs.
class GainMatrixChild : public ChildPatcher, public CellMatrix
{
public:
    static constexpr Index cells = MatrixCellState::cellCount; // cell = output + 2 x input

    explicit GainMatrixChild (const char* name) noexcept : ChildPatcher (name, 8, 0, 2) {}

    // Set-up: the ramp length in samples from the ramp time at the matrix's own rate.
    void setupRampLength() noexcept { cellGains.rampLength = rampTime * sampleRate() * 0.001; }

    // Written by the cell groups of STORE's groupers.
    MatrixCellState& cellState() noexcept override { return cellGains; }

    MatrixCellState cellGains;
    double rampTime = 0.0; // ms

protected:
    void initializeMembers() override
    {
        for (auto& group : cellGains.lastGroup)
            group.clear();
        cellGains.gain = cellGains.step = cellGains.target = {};
        cellGains.rampLength = 0.0;
        rampTime = 0.0;
    }
    // Silent until the gain matrices are built.
};

class RNBOSubpatcher_702 final : public GainMatrixChild
{
public:
    RNBOSubpatcher_702() noexcept : GainMatrixChild ("mtrx-A") {}
};
class RNBOSubpatcher_711 final : public GainMatrixChild
{
public:
    RNBOSubpatcher_711() noexcept : GainMatrixChild ("mtrx-B") {}
};
class RNBOSubpatcher_717 final : public GainMatrixChild
{
public:
    RNBOSubpatcher_717() noexcept : GainMatrixChild ("mtrx-C") {}
};

// "Blur~": the top-level allpass diffuser after "Damp~[1]".
class RNBOSubpatcher_703 final : public ChildPatcher
{
public:
    RNBOSubpatcher_703() noexcept : ChildPatcher ("Blur~", 2, 0, 2) {}
    // Silent until the blur diffuser is built: its sixteen allpass lines take their lengths here.
    void prepareLines() {}
    // Silent until the blur diffuser is built: its lines allocate here.
    void allocateBuffers() {}
};

// "Damp~[1]", "Damp~": one-pole low-passes on the pre-delayed pair, the cutoff as third input.
class DampingChild : public ChildPatcher
{
public:
    explicit DampingChild (const char* name) noexcept : ChildPatcher (name, 2, 1, 2) {}
    // Silent until the damping filters are built.
};

class RNBOSubpatcher_704 final : public DampingChild
{
public:
    RNBOSubpatcher_704() noexcept : DampingChild ("Damp~[1]") {}
};
class RNBOSubpatcher_713 final : public DampingChild
{
public:
    RNBOSubpatcher_713() noexcept : DampingChild ("Damp~") {}
};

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

// "p_obj-226": one of the six control voices (no signals).
class RNBOSubpatcher_720 final : public ChildPatcher
{
public:
    // "modulo" (RNBOSubpatcher_695): the voice's direction wrap, with two children that carry the voice.
    class Modulo : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        int voice = 0;
        std::array<int, 2> childVoice{};
        double low = 0.0, high = 0.0; // the stored range of the clamp before it
        double input = 0.0;
    };
    using RNBOSubpatcher_695 = Modulo;

    RNBOSubpatcher_720() : ChildPatcher ("p_obj-226", 0, 0, 0) { keptList.reserve (typicalLength); }

    // The four places that carry the voice number k (1 to 6).
    void setVoiceNumber (int k) noexcept
    {
        voiceNumber = k;
        modulo.voice = k;
        modulo.childVoice = {k, k};
    }
    // Object set-up: three number boxes float, two values 0.
    void setupObjects() noexcept
    {
        for (auto& box : numberBoxes)
            box.setFormat (NumberBox::floatFormat);
        number59 = number60 = 0.0;
    }
    // Schedules the voice's start-up event at its current time.
    void scheduleStartupEvent()
    {
        if (auto* engine = getEngine())
            engine->scheduleClockEvent (this, startupBangEventId, getCurrentTime());
    }

    // List inlet of the joined twelve-value list; the voice keeps a copy.
    void receiveList (const list& values) { keptList = values; } // The voice's routes come with the voices.
    // The Width box: limited to 0 to 200, truncated unless float format.
    void number_obj_147_setValue (double v) noexcept
    {
        numberBoxes[0].setRange (0.0, 200.0);
        width = numberBoxes[0].setValue (v);
    }
    // Elevation path: the offset added, the modulo re-timed, clamped to the modulo's stored range.
    void sendClampedToModulo (double x) noexcept
    {
        elevationInput = x;
        double v = x + elevationOffset[0];
        modulo.syncTime (getCurrentTime());
        if (modulo.low < modulo.high)
            v = v < modulo.low ? modulo.low : (v > modulo.high ? modulo.high : v);
        modulo.input = v;
    }
    // Azimuth path: the offset added, the sum kept, the modulo re-timed and given the sum.
    void sendOffsetToModulo (double x) noexcept
    {
        azimuthInput = x;
        azimuthSum = x + azimuthOffset[0];
        modulo.syncTime (getCurrentTime());
        modulo.input = azimuthSum;
    }

    int voiceNumber = 0;
    std::array<NumberBox, 3> numberBoxes;
    double number59 = 0.0, number60 = 0.0;
    double widthMember = 0.0;
    double width = 0.0;
    std::array<double, 2> elevationOffset{};
    std::array<double, 2> azimuthOffset{};
    double elevationInput = 0.0;
    double azimuthInput = 0.0;
    double azimuthSum = 0.0;
    list keptList;
    Modulo modulo{*this};

protected:
    void initializeMembers() override
    {
        voiceNumber = 0;
        numberBoxes.fill (NumberBox{});
        number59 = number60 = widthMember = width = elevationInput = azimuthInput = azimuthSum = 0.0;
        elevationOffset = azimuthOffset = {};
        keptList.clear();
    }
    // The voice's start-up action comes with the voices.
};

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
