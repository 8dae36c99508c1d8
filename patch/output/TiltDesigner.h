#pragma once

// "p_obj-74" (TiltDesigner) with its children "p_obj-29" (BandDesigner) and "p_obj-6" (TiltValuePath):
// the designer of the output section's input tilt filter. One control value (from
// STORE's Style chain, or the start-up message) becomes a band list [e0, e1, e2, e3] of levels in dB;
// p_obj-29 turns it into two first-order low shelves (corners 250 Hz and 1000 Hz) and an overall gain,
// and sends the five biquad coefficients to OUT. No signals pass through these three.
//
// Threads: initialize and prepareToProcess on the preparing thread; every inlet, message and clock event
// on the audio thread. Nothing allocates once constructed: the lists keep their reserved storage.

#include "patch/objects/ControlValues.h"
#include "patch/objects/ListObjects.h"
#include "patch/ChildList.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

class TiltDesigner;

// Where the designed coefficients go: OUT's two input biquads. The designer re-times the target with its
// own time before each element.
class TiltCoefficientTarget : public virtual TimedPatcher
{
public:
    // Coefficient k (0 to 4: a0, a1, a2, b1, b2) of both input biquads.
    virtual void setInputCoefficient (int k, double value) noexcept = 0;

protected:
    ~TiltCoefficientTarget() = default;
};

// "p_obj-29": the band designer (band list -> five coefficients).
class BandDesigner : public ChildPatcher
{
public:
    BandDesigner();

    void setTarget (TiltDesigner* owner) noexcept { designerOwner = owner; }
    // The list inlet: kept, then designed (elements 3 down to 0 where present).
    void receiveList (const list& values);
    // Corners from the sample rate, then a new design from the last list (none while it is empty).
    void computeCorners (double rate);
    void scheduleStartupEvent();

protected:
    void initializeMembers() override;
    void setupObjectsForRate() override;
    void onClock (ClockId id, bool hasValue, ParameterValue value) override;
    // The start-up bang computes the corners.
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;

private:
    void design (const list& values);

    TiltDesigner* designerOwner = nullptr;
    double k1 = 0.0, k2 = 0.0, cornerRate = 0.0;
    double stage1Right = 0.0, stage2Right = 0.0, g3 = 0.0;
    double h = 0.0, r = 0.0, u1 = 0.0, qq = 0.0, l = 0.0, u2 = 0.0;
    double coeff0 = 0.0, coeff1 = 0.0, coeff2 = 0.0;
    Join<5> join;
    list lastList;
};

// "p_obj-6": the value path (control value -> band list).
class TiltValuePath : public ChildPatcher
{
public:
    TiltValuePath();

    void setDesigner (TiltDesigner* owner, BandDesigner* designer) noexcept
    {
        designerOwner = owner;
        bandDesigner = designer;
    }
    // a = v' + 24.4: e3 and e1 follow a (one design each), then the level offset (a third design).
    void receiveValue (double a);
    // The list inlet: x = 0.12 x element 0, then the add inlet.
    void receiveList (const list& values);
    // The add inlet: e0 = x + (-0.057 |a|) - 12, then a design.
    void addOffsetAndSend (double x);
    void sendToBandDesigner (const list& values);

protected:
    void initializeMembers() override;

private:
    TiltDesigner* designerOwner = nullptr;
    BandDesigner* bandDesigner = nullptr;
    list bands;
    AddObject add;
};

// "p_obj-74": the split between the scale and the value path, and the outlet to OUT.
class TiltDesigner : public ChildPatcher
{
public:
    static constexpr double addend = 24.4;

    TiltDesigner();

    void setTarget (TiltCoefficientTarget* out) noexcept { target = out; }
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;
    // Re-times p_obj-74 and p_obj-29 and schedules p_obj-29's start-up bang, then its own start-up message.
    void startUp (MillisecondTime now) override;

    // The Style list from STORE: element 2 sets the upper bound and element 1 the lower bound where
    // present; v = element 0 (0 when empty). v within the bounds goes through the scale
    // (-100..0 to -75..0), any other v (NaN too) straight into the value path.
    void receiveStyleList (const list& values);
    void scaleList (const list& values);
    void sendToValuePath (double v);
    // The designer's outlet: coefficients 4 down to 0 into OUT's input biquads.
    void sendCoefficients (const list& coefficients) noexcept;


    // The two children in member order; messages, names and presets reach them through the base.
    ChildList<ChildPatcher, 2> children{*this};
    Listed<BandDesigner> bandDesign{children};
    Listed<TiltValuePath> valuePath{children};

protected:
    void initializeMembers() override;
    // Its start-up event sends the start-up message.
    void onClock (ClockId id, bool hasValue, ParameterValue value) override;
    // The start-up bang sends the start-up value.
    void handleBang (MessageTag tag, MessageTag objectId) override;
    const char* ownName (MessageTag tag) override;

private:
    void fireStartupMessage();

    TiltCoefficientTarget* target = nullptr;
    double lower = -100.0, upper = 0.0;
    ScaleObject scale{-100.0, 0.0, -75.0, 0.0, 1.0};
    list scaleOutput, single;
    MessageBox startupValue{75.0};
};

} // namespace RNBO
