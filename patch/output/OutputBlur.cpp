#include "patch/output/OutputBlur.h"

#include "patch/objects/MessageTags.h"
#include "patch/objects/SignalOps.h"

#include <cmath>
#include <string>

namespace RNBO
{

namespace
{
// The system names this file uses more than once.
constexpr const char* toggleName = "OUT/EXT/Blur~/toggle_obj-44";
constexpr const char* startupName = "OUT/EXT/Blur~/loadbang_obj-47";
// Rate boxes of phasors 1 to 4.
constexpr std::array<const char*, 4> rateBoxNames{"OUT/EXT/Blur~/number_obj-35", "OUT/EXT/Blur~/number_obj-57",
                                                  "OUT/EXT/Blur~/number_obj-67", "OUT/EXT/Blur~/number_obj-75"};
constexpr MessageTag toggleId = tagHash (toggleName);
constexpr MessageTag startupId = tagHash (startupName);
constexpr std::array<MessageTag, 4> rateBoxIds{tagHash (rateBoxNames[0]), tagHash (rateBoxNames[1]),
                                               tagHash (rateBoxNames[2]), tagHash (rateBoxNames[3])};

constexpr const char* names[] = {"valin",
                                 "valout",
                                 "format",
                                 "setup",
                                 "startupbang",
                                 toggleName,
                                 startupName,
                                 rateBoxNames[0],
                                 rateBoxNames[1],
                                 rateBoxNames[2],
                                 rateBoxNames[3]};

// The oscillator constant is 6.28, not 2 pi.
constexpr double cycle = 6.28;

// Index into stages of allpass_tilde_<number>.
constexpr int stage (int number) noexcept
{
    return number - 11;
}

std::array<AllpassFilter, OutputBlurDiffuser::stageCount> makeStages()
{
    return {AllpassFilter{"allpass_tilde_11"}, AllpassFilter{"allpass_tilde_12"},
            AllpassFilter{"allpass_tilde_13"}, AllpassFilter{"allpass_tilde_14"},
            AllpassFilter{"allpass_tilde_15"}, AllpassFilter{"allpass_tilde_16"},
            AllpassFilter{"allpass_tilde_17"}, AllpassFilter{"allpass_tilde_18"}};
}
} // namespace

OutputBlurDiffuser::OutputBlurDiffuser() : ChildPatcher ("Blur~", {2, 0, 2}), allpass (makeStages()) {}

void OutputBlurDiffuser::initializeMembers()
{
    muted = 1;
    toggle = Toggle{};
    for (auto& p : phasors)
        p = Phasor{};
    rateBoxes.fill (NumberBox{});
    divide.fill (DivideObject{10.0});
    for (auto& r : random)
        r.setRange (1.0);
    lowpassFrequency.fill (2000.0);
}

void OutputBlurDiffuser::setupObjects()
{
    for (auto& r : random)
        r.seedAtSetup (0.0);
    for (auto& box : rateBoxes)
        box.setFormat (NumberBox::floatFormat);
}

void OutputBlurDiffuser::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    for (auto* set : {&cosines, &work})
        for (auto& b : *set)
            if (b.size() < maxBlockSize)
                b.resize (maxBlockSize);
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
}

// Each stage's lines serve its longest delay (the base plus the oscillator's 1 ms swing) at this rate.
void OutputBlurDiffuser::setupObjectsForRate()
{
    for (auto& p : phasors)
        p.invSampleRate = 1.0 / sampleRate();
    for (std::size_t s = 0; s < allpass.size(); ++s)
        allpass[s].prepare (processSpec(), stages[s].baseMs + (stages[s].oscillator < 0 ? 0.0 : 1.0));
    for (auto& lp : lowpass)
        lp.prepare (processSpec());
}

void OutputBlurDiffuser::startUp (MillisecondTime now)
{
    startUpWith (now, startupBangEventId, rateClock);
}

// Each cosine follows its phase by rotating (cos, sin) one phase step per sample instead of calling
// std::cos per sample. It starts from the exact values at each block and wherever the phase wraps (the
// constant is not 2 pi, so a wrap is a jump), so the rotation's rounding stays near 1e-13. The four
// oscillators are independent: stepping them side by side in one loop lets their rotations overlap
// instead of each waiting on its own previous sample.
void OutputBlurDiffuser::runOscillators (int n) noexcept
{
    // Local copies: the stores into the cosine blocks cannot then alias the phases.
    std::array<Phasor, oscillatorCount> p = phasors;
    std::array<double*, oscillatorCount> c{};
    std::array<double, oscillatorCount> increment{}, stepCos{}, stepSin{}, x{}, y{}, last{};
    for (std::size_t k = 0; k < oscillatorCount; ++k)
    {
        c[k] = cosines[k].data();
        increment[k] = p[k].frequency * p[k].invSampleRate;
        stepCos[k] = std::cos (cycle * increment[k]);
        stepSin[k] = std::sin (cycle * increment[k]);
    }
    for (int i = 0; i < n; ++i)
    {
        for (std::size_t k = 0; k < oscillatorCount; ++k)
        {
            const double phase = p[k].process();
            if (i == 0 || !(std::abs (phase - last[k] - increment[k]) < 0.5))
            {
                x[k] = std::cos (cycle * phase);
                y[k] = std::sin (cycle * phase);
            }
            else
            {
                const double rotated = x[k] * stepCos[k] - y[k] * stepSin[k];
                y[k] = y[k] * stepCos[k] + x[k] * stepSin[k];
                x[k] = rotated;
            }
            last[k] = phase;
            c[k][i] = x[k];
        }
    }
    phasors = p;
}

void OutputBlurDiffuser::runStage (int s, const double* in, const double* c, double* out, int n) noexcept
{
    const Stage& st = stages[static_cast<std::size_t> (s)];
    auto& filter = allpass[static_cast<std::size_t> (s)];
    if (st.oscillator < 0)
        return filter.process (in, out, n, st.baseMs, st.gain);
    filter.processVarying (in, out, n, [&st, c] (int i) { return st.baseMs + st.sign * c[i]; }, st.gain);
}

void OutputBlurDiffuser::perform (const SampleValue* const* inputs, SampleValue* const* outputs,
                                  Index count) noexcept
{
    const int n = static_cast<int> (count);
    double* a = work[0].data();
    double* b = work[1].data();
    double* l1 = work[2].data();
    double* l2 = work[3].data();
    const double* c1 = cosines[0].data();
    const double* c2 = cosines[1].data();
    const double* c3 = cosines[2].data();
    const double* c4 = cosines[3].data();
    double* out0 = outputs[0];
    double* out1 = outputs[1];

    runOscillators (n);
    runStage (stage (12), inputs[0], c1, a, n);
    runStage (stage (16), inputs[1], c2, b, n);
    runStage (stage (15), b, c1, b, n);
    lowpass[0].process (b, lowpassFrequency[0], l1, n);
    runStage (stage (11), a, c2, a, n);
    lowpass[1].process (a, lowpassFrequency[1], l2, n);

    // Right output: the right chain plus half the left chain through stages 14 and 13.
    runStage (stage (14), l2, c3, a, n);
    runStage (stage (13), a, nullptr, a, n);
    lowpass[2].process (a, lowpassFrequency[2], a, n);
    for (int i = 0; i < n; ++i)
        out1[i] = l1[i] + 0.5 * a[i];

    // Left output: half the right chain through stages 18 and 17 plus the left chain.
    runStage (stage (18), l1, c4, a, n);
    runStage (stage (17), a, nullptr, a, n);
    lowpass[3].process (a, lowpassFrequency[3], a, n);
    for (int i = 0; i < n; ++i)
        out0[i] = 0.5 * a[i] + l2[i];
}

void OutputBlurDiffuser::setRate (int k, double v) noexcept
{
    const auto j = static_cast<std::size_t> (k);
    phasors[j].frequency = divide[j].left (rateBoxes[j].setValue (v));
}

void OutputBlurDiffuser::setToggle (double v)
{
    const bool on = toggle.setValue (v) != 0.0;
    if (auto* engine = getEngine())
        rateClock.setOn (on, *engine, this, getCurrentTime());
}

void OutputBlurDiffuser::onClock (ClockId id, bool, ParameterValue)
{
    if (id == startupBangEventId)
    {
        setToggle (toggle.flip());
    }
    else if (rateClock.matches (id))
    {
        // D, C, B, A: each source sets its own phasor.
        for (int k = oscillatorCount - 1; k >= 0; --k)
            setRate (k, random[static_cast<std::size_t> (k)].draw());
        if (auto* engine = getEngine())
            rateClock.delivered (*engine, this, getCurrentTime());
    }
}

void OutputBlurDiffuser::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue v)
{
    if (tag == tags::valin && objectId == toggleId)
    {
        setToggle (v);
        return;
    }
    for (std::size_t k = 0; k < rateBoxIds.size(); ++k)
    {
        if (objectId != rateBoxIds[k])
            continue;
        if (tag == tags::valin)
            setRate (static_cast<int> (k), v);
        else if (tag == tags::format)
            rateBoxes[k].setFormat (v);
    }
}

void OutputBlurDiffuser::handleBang (MessageTag tag, MessageTag objectId)
{
    if (tag == tags::startupbang && objectId == startupId)
        setToggle (toggle.flip());
}

const char* OutputBlurDiffuser::ownName (MessageTag tag)
{
    const char* name = tags::findName (names, tag);
    return name != nullptr ? name : "";
}

} // namespace RNBO
