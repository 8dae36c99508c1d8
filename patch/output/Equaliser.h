#pragma once

// "EQ", the three-band equaliser of the output section, and its bands. A band bypasses, filters left and
// right directly, or encodes to mid and side, filters those and decodes back; its two filters, its mode
// and its bypass come from one settings list [key, R0, R1, T1, F1, G1, Q1, T2, F2, G2, Q2] that the
// band takes only when the key is its own. A list's type counts together with its own frequency, so one
// list sets a whole filter.
//
// Threads: initializeMembers and prepare on the preparing thread (prepare may allocate); the settings
// lists and process on the audio thread, allocation-free.

#include "patch/objects/Biquad.h"
#include "patch/objects/FilterCoefficients.h"
#include "patch/output/UnitTiming.h"
#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// "ST" and "MS" of a band: sum and difference, each scaled by 0.707 (left/right to mid/side and back).
// Muted, it writes silence.
struct MidSideMatrix
{
    bool muted = true;

    void process (const double* in0, const double* in1, double* out0, double* out1, Index n) const noexcept;
};

// "p_obj-31" and "p_obj-32": the arithmetic that mutes ST or MS unless the band's mode value is exactly 2.
struct MidSideSwitch
{
    double lastValue = 0.0;
    double offset = 1.0, constant = 1.0;

    // k = constant - (v - offset); the matrix runs only while k is 0. A NaN mutes.
    void receive (double v, MidSideMatrix& matrix) noexcept
    {
        lastValue = v;
        matrix.muted = (constant - (v - offset)) != 0.0;
    }
};

class EqualiserBand : public TimedObject
{
public:
    EqualiserBand (ChildPatcher& owner, double bandKey);

    // Selectors 1 (the band passes its input), filters off at 1000 Hz, gain 1, Q 1, MS and ST muted.
    void initializeMembers() override;
    // Sizes the work buffers and clears the biquads' histories (OUT prepares its grandchildren on the first
    // prepare and after a change of rate or block size); a new rate computes the coefficients in force
    // again for it. May allocate.
    void prepare (SampleRate sampleRate, Index maxBlockSize) override;

    // Router 1 (mode and bypass of the output side, MS) and router 2 (filters, input side, ST). Both take
    // the same list; a list whose element 0 is not the key is ignored; [key] alone applies the stored
    // list again.
    void routeOutputSide (const list& values);
    void routeInputSide (const list& values);

    // Inputs and outputs left, right; they must not overlap.
    void process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;

    const double key;
    // The lists kept by the split objects of router 1, router 2 and the filters.
    list outputSideList, inputSideList, filterSettings;
    // Selectors: A and B the filters' inputs, C and E the decoded or direct filter outputs, D and F the
    // band's outputs (1 input, 2 processed).
    double selectorA = 1, selectorB = 1, selectorC = 1, selectorD = 1, selectorE = 1, selectorF = 1;
    MidSideMatrix ms, st;
    MidSideSwitch outputSideSwitch, inputSideSwitch;
    std::array<FilterCoefficients, 2> filters;
    std::array<Biquad, 2> biquads;

private:
    // Stores a non-empty rest as the split list, or re-uses the stored one for an empty rest; false when
    // the list is not for this band.
    bool takeRest (const list& values, list& stored) noexcept;
    // [type, frequency, gain dB, Q]: Q, gain and type stored, then the frequency computes the filter.
    void applyFilter (std::size_t k, const double* v, Index count) noexcept;

    UnitTiming timing;
    SignalBuffer zeros, st0, st1, m, s, ms0, ms1;
};

class Equaliser : public TimedObject
{
public:
    explicit Equaliser (ChildPatcher& owner);

    void initializeMembers() override;
    // Its own work buffers; OUT prepares the bands as grandchildren of their own. May allocate.
    void prepare (SampleRate sampleRate, Index maxBlockSize) override;
    // Band "EQ[2]" first, then "EQ[1]", then "EQ". Inputs and outputs left, right; they must not overlap.
    void process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;

    // Member order: "EQ" (key 3), "EQ[1]" (key 2), "EQ[2]" (key 1).
    std::array<EqualiserBand, 3> bands;

private:
    UnitTiming timing;
    SignalBuffer w0, w1, w2, w3;
};

} // namespace RNBO
