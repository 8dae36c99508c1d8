/*
 * Runs three equaliser bands in series, each a pair of biquads framed by two sum-and-difference
 * matrices. Selectors route each output from the band's input, its filters or a matrix. A band
 * takes control lists that start with its key: the output-side list sets the output selectors, and
 * the input-side list sets the input selectors and up to two filters' type, frequency, gain and Q.
 * Each band's clock holds the rate used for filter designs and counts processed samples.
 */
#include "patch/output/Equaliser.h"

#include "patch/PatchSupport.h"
#include "patch/objects/ListObjects.h"
#include "patch/objects/SourceSelector.h"

#include <cmath>

namespace RNBO
{

namespace
{
constexpr double matrixScale = 0.707;
constexpr Index routeSplit = 2;  // [R0, R1] before the filter settings
constexpr Index filterSplit = 4; // [type, frequency, gain, Q] per filter
} // namespace

void MidSideMatrix::process (const double* in0, const double* in1, double* out0, double* out1,
                             Index n) const noexcept
{
    if (muted)
    {
        zeroSignal (out0, n);
        zeroSignal (out1, n);
        return;
    }
    // The difference is written first, so out0 may share in0's buffer; out1 must not share either
    // input's buffer.
    for (Index i = 0; i < n; ++i)
        out1[i] = (in0[i] - in1[i]) * matrixScale;
    for (Index i = 0; i < n; ++i)
        out0[i] = (in0[i] + in1[i]) * matrixScale;
}

EqualiserBand::EqualiserBand (ChildPatcher& ownerPatcher, double bandKey)
    : TimedObject (ownerPatcher), key (bandKey)
{
    // The lists are reserved here so that later pushes within typicalLength do not allocate.
    for (auto* l : {&outputSideList, &inputSideList, &filterSettings})
        l->reserve (typicalLength);
}

void EqualiserBand::initializeMembers()
{
    outputSideList.clear();
    inputSideList.clear();
    filterSettings.clear();
    // At 1, every selector picks its first source, so a band copies its inputs to its outputs
    // unchanged.
    selectorA = selectorB = selectorC = selectorD = selectorE = selectorF = 1.0;
    ms = MidSideMatrix{};
    st = MidSideMatrix{};
    outputSideSwitch = MidSideSwitch{};
    inputSideSwitch = MidSideSwitch{};
    filters = {FilterCoefficients{FilterCoefficients::off}, FilterCoefficients{FilterCoefficients::off}};
    for (auto& b : biquads)
    {
        b.setCoefficients ({});
        b.reset();
    }
    clock = PatcherClock{};
}

void EqualiserBand::prepare (SampleRate sampleRate, Index maxBlockSize)
{
    // Coefficients are redesigned only when the rate changed; the biquads are prepared on every
    // call.
    const bool rateChanged =
        timing.prepare (sampleRate, maxBlockSize, {&zeros, &st0, &st1, &m, &s, &ms0, &ms1});
    clock.setSampleRate (sampleRate);
    for (std::size_t k = 0; k < 2; ++k)
    {
        if (rateChanged)
            biquads[k].setCoefficients (filters[k].redesign (sampleRate));
        biquads[k].prepare (timing.spec());
    }
}

bool EqualiserBand::takeRest (const list& values, list& stored) noexcept
{
    // The first element must equal the band's key, which a NaN never does. A list holding only the
    // key keeps the stored list, so the previous settings apply again; for key 2, the list [2, 1,
    // 2] stores [1, 2].
    if (values.empty() || !(values[0] == key))
        return false;
    if (values.size() > 1)
    {
        stored.clear();
        for (Index i = 1; i < values.size(); ++i)
            stored.push (values[i]); // within the reserved length: no allocation
    }
    return true;
}

void EqualiserBand::routeOutputSide (const list& values)
{
    if (!takeRest (values, outputSideList))
        return;
    const Index head = outputSideList.size() < routeSplit ? outputSideList.size() : routeSplit;
    // Element 1 goes first, then element 0. Example: the list [3, 2, 1] to the band keyed 3 gives
    // C = E = 1 (m and s) and D = F = 2 (those over the inputs), so the outputs are the filters'
    // output without the ms matrix.
    if (head >= 2)
    {
        selectorC = selectorE = outputSideList[1];
        outputSideSwitch.receive (outputSideList[1], ms);
    }
    if (head >= 1)
        selectorD = selectorF = outputSideList[0];
}

// The type goes in before the frequency computes the coefficients: one list sets a whole filter. Taken
// after it, a band's first list would sound with the previous type (off), so a fresh instance, which
// receives each band's list once, would play without the bands that a restored one plays with.
void EqualiserBand::applyFilter (std::size_t k, const double* v, Index count) noexcept
{
    auto& filter = filters[k];
    if (count > 3)
        filter.setQ (v[3]);
    if (count > 2)
        filter.setGain (dbToGain (v[2]));
    if (count > 0)
        filter.setType (v[0]);
    // Without a frequency, the type, gain and Q are stored but the biquad keeps its old
    // coefficients.
    if (count > 1)
        biquads[k].setCoefficients (filter.setFrequency (v[1], clock.sampleRate));
}

void EqualiserBand::routeInputSide (const list& values)
{
    if (!takeRest (values, inputSideList))
        return;
    const Index n = inputSideList.size();
    const Index head = n < routeSplit ? n : routeSplit;
    // Elements from index 2 on are filter settings, four per filter. The second filter takes
    // whatever lies past the fourth, even a partial list, and is set first. For example, from [a,
    // b, t0, f0, g0, q0, t1, f1] it gets only t1 and f1.
    if (n > routeSplit)
    {
        filterSettings.clear();
        for (Index i = routeSplit; i < n; ++i)
            filterSettings.push (inputSideList[i]);
        const double* v = filterSettings.begin();
        const Index count = filterSettings.size();
        if (count > filterSplit)
            applyFilter (1, v + filterSplit, count - filterSplit);
        applyFilter (0, v, count < filterSplit ? count : filterSplit);
    }
    if (head >= 2)
    {
        selectorA = selectorB = inputSideList[1];
        inputSideSwitch.receive (inputSideList[1], st);
    }
}

void EqualiserBand::process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept
{
    const double* in0 = inputs[0];
    const double* in1 = inputs[1];
    double* out0 = outputs[0];
    double* out1 = outputs[1];
    const int count = static_cast<int> (n);
    const double* silence = zeros.data();
    st.process (in0, in1, st0.data(), st1.data(), n);
    // Selector A picks the first filter's input: 1 gives the left input, 2 the st matrix's first
    // output, and anything else silence. B chooses the same way for the second filter.
    Biquad::processPair (biquads[0], selectSource (selectorA, in0, st0.data(), silence), m.data(), biquads[1],
                         selectSource (selectorB, in1, st1.data(), silence), s.data(), count);
    ms.process (m.data(), s.data(), ms0.data(), ms1.data(), n);
    // C chooses between the filter output and the ms matrix; D then chooses between the band's
    // input and that choice.
    const double* x = selectSource (selectorC, m.data(), ms0.data(), silence);
    copySignal (selectSource (selectorD, in0, x, silence), out0, n);
    const double* y = selectSource (selectorE, s.data(), ms1.data(), silence);
    copySignal (selectSource (selectorF, in1, y, silence), out1, n);
    clock.sampleCounter += static_cast<double> (n);
}

// The keys 3, 2 and 1 sit at indexes 0, 1 and 2.
Equaliser::Equaliser (ChildPatcher& ownerPatcher)
    : TimedObject (ownerPatcher), bands{{{ownerPatcher, 3.0}, {ownerPatcher, 2.0}, {ownerPatcher, 1.0}}}
{
}

void Equaliser::initializeMembers()
{
    clock = PatcherClock{};
}

void Equaliser::prepare (SampleRate sampleRate, Index maxBlockSize)
{
    timing.prepare (sampleRate, maxBlockSize, {&w0, &w1, &w2, &w3});
    clock.setSampleRate (sampleRate);
}

void Equaliser::process (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept
{
    double* first[2] = {w0.data(), w1.data()};
    double* second[2] = {w2.data(), w3.data()};
    // The band keyed 1 runs first, then 2, then 3, passing through the scratch pairs; the last
    // band writes straight to outputs.
    bands[2].process (inputs, first, n);
    bands[1].process (first, second, n);
    bands[0].process (second, outputs, n);
    clock.sampleCounter += static_cast<double> (n);
}

} // namespace RNBO
