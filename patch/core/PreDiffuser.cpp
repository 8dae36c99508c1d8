#include "patch/core/PreDiffuser.h"
#include "patch/objects/SignalOps.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace RNBO
{

namespace
{
constexpr std::array<const char*, 6> preADisplayNames{
    "monitor", "pre-A/number~_obj-21", "assign", "mode", "sig", "setup"};

struct Place
{
    std::string_view name;
    const char* first;
    const char* second;
    std::span<const char* const> names;
};
constexpr std::array<Place, 3> places{{
    {"pre-A", "allpass_tilde_01", "allpass_tilde_02", preADisplayNames},
    {"pre-B", "allpass_tilde_19", "allpass_tilde_20", {}},
    {"pre-C", "allpass_tilde_21", "allpass_tilde_22", {}},
}};

// The longest delay any all-pass here is asked for: the size signal reaches at most 1.6 (the Size
// parameter's range, 0.06 to 1.6) and the stores' delay scales at most 50 ms (pre-C's largest sphere).
// The lines serve that, so a sphere switch clears kilobytes rather than half a megabyte a line; a longer
// delay (a size or scale sent to the patch by hand) reads the longest the lines hold.
constexpr double largestSize = 1.6;
constexpr double largestDelayScaleMs = 50.0;

const Place& placeOf (const char* name)
{
    for (const auto& p : places)
        if (p.name == name)
            return p;
    return places[0];
}
} // namespace

const double PreDiffuser::longestDelayMs = largestSize * largestDelayScaleMs;

PreDiffuser::PreDiffuser (const char* name)
    : ChildPatcher (name, {2, 1, 2}), allpasses{AllpassFilter (placeOf (name).first),
                                                AllpassFilter (placeOf (name).second)},
      knownNames (placeOf (name).names)
{
}

void PreDiffuser::setSetting (int setting, double value)
{
    auto& target = setting == 1 ? delayScale : (setting == 2 ? gainScale : outputGain);
    if (setting < 1 || setting > 3 || target[0] == value)
        return;
    if (!fade.moving() && fade.value() == 1.0)
    {
        // Sounding and not yet fading: the pair in use keeps the old settings, the other starts afresh.
        outgoing = {delayScale[0], gainScale[0], outputGain[0]};
        for (auto& a : standby())
            a.reset();
        fade.reset();
        fade.set (0.0);
        fade.start();
        fade.set (1.0);
    }
    target = {value, value};
}

void PreDiffuser::setupObjects()
{
    for (auto* pair : {&allpasses, &incoming})
        for (auto& a : *pair)
            a.prepare (processSpec(), longestDelayMs);
}

const char* PreDiffuser::ownName (MessageTag tag)
{
    for (const char* name : knownNames)
        if (tagHash (name) == tag)
            return name;
    return "";
}

void PreDiffuser::initializeMembers()
{
    selector = 1.0;
    delayScale = {};
    gainScale = {};
    outputGain = {1.0, 1.0};
    active = 0;
    fade.reset();
    fade.set (0.0); // not sounded yet: settings take effect at once
}

void PreDiffuser::setupObjectsForRate()
{
    for (auto* pair : {&allpasses, &incoming})
        for (auto& a : *pair)
            a.prepare (processSpec(), longestDelayMs);
    fade.prepare (processSpec().sampleRate);
    fade.set (0.0);
    // Unbounded: the size also sets the all-passes' gain, which a step would change at once (a click).
    // Their delays are short and each all-pass is one small loop, so a quick move bends little.
    sizeFollower.prepare (processSpec().sampleRate, 0.0);
    heard = false;
}

void PreDiffuser::crossfade (const SampleValue* const* in, SampleValue* const* out, Index n, bool useSize) noexcept
{
    auto& from = inUse();
    auto& to = standby();
    Index i = 0;
    for (; i < n && fade.moving(); ++i)
    {
        const double c = useSize ? in[Size][i] : 0.0;
        const double a = fade.next();
        const double dOld = c * outgoing.delay, gOld = (c / 1.6) * outgoing.gain;
        const double dNew = c * delayScale[0], gNew = (c / 1.6) * gainScale[0];
        // Both inputs are read before an output is written: outputs may share memory with inputs.
        const double x[2] = {in[0][i], in[1][i]};
        double y[2];
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            const double old = from[ch].process (x[ch], dOld, gOld) * outgoing.level;
            // Fed with a fading-in input: a delay line started on a running signal would replay its onset
            // as a step.
            const double now = to[ch].process (x[ch] * a, dNew, gNew) * outputGain[ch];
            y[ch] = old + (now - old) * a;
        }
        out[0][i] = y[0];
        out[1][i] = y[1];
    }
    if (fade.moving())
        return;
    active = 1 - active;
    // The new pair goes on alone for the rest of the block.
    for (; i < n; ++i)
    {
        const double c = useSize ? in[Size][i] : 0.0;
        const double x[2] = {in[0][i], in[1][i]};
        for (std::size_t ch = 0; ch < 2; ++ch)
            out[ch][i] = to[ch].process (x[ch], c * delayScale[ch], (c / 1.6) * gainScale[ch]) * outputGain[ch];
    }
}

void PreDiffuser::restObjects (Index n) noexcept
{
    if (fade.moving() || fade.value() != 1.0)
        ChildPatcher::restObjects (n);
}

// Runs of up to this many samples: the pieces that take their followed size, and within them the runs
// at one delay while the size holds.
constexpr Index pieceLength = 64;

void PreDiffuser::perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept
{
    std::array<double, pieceLength> size;
    for (Index from = 0; from < n; from += pieceLength)
    {
        const Index m = std::min (pieceLength, n - from);
        const double* left = in[Left] + from;
        const double* right = in[Right] + from;
        const double* const pair[2] = {left, right};
        heard = heard || anySound (pair, 2, static_cast<int> (m));
        const SampleValue* const ins[inCount] = {
            left, right, sizeFollower.follow (in[Size] + from, size.data(), static_cast<int> (m), heard)};
        SampleValue* const outs[2] = {out[0] + from, out[1] + from};
        performPiece (ins, outs, m);
    }
}

void PreDiffuser::performPiece (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept
{
    // The selector and the settings are read once per piece (they change only between blocks).
    const bool useSize = selector >= 1.0 && selector < 2.0;
    if (fade.moving())
        return crossfade (in, out, n, useSize);
    // Sounded: later settings cross-fade.
    if (fade.value() != 1.0)
    {
        fade.reset();
        fade.set (1.0);
    }
    auto& pair = inUse();
    const auto delays = delayScale;
    const auto gains = gainScale;
    const auto levels = outputGain;
    // Runs of up to `run` samples. While the size holds over a run, each all-pass runs it at one delay and
    // gain (sample for sample what per-sample process gives, at a fraction of the cost); a moving size
    // goes sample by sample. A run's inputs are all read before its outputs are written, so outputs may
    // share memory with inputs.
    constexpr Index run = pieceLength;
    std::array<double, run> a, b;
    for (Index from = 0; from < n; from += run)
    {
        const Index m = std::min (run, n - from);
        const int count = static_cast<int> (m);
        const double* size = in[Size] + from;
        const double* left = in[Left] + from;
        const double* right = in[Right] + from;
        if (!useSize || std::all_of (size, size + m, [c = size[0]] (double v) { return v == c; }))
        {
            const double c = useSize ? size[0] : 0.0;
            pair[0].process (left, a.data(), count, c * delays[0], (c / 1.6) * gains[0]);
            pair[1].process (right, b.data(), count, c * delays[1], (c / 1.6) * gains[1]);
        }
        else
        {
            for (Index i = 0; i < m; ++i)
            {
                const double c = size[i];
                a[i] = pair[0].process (left[i], c * delays[0], (c / 1.6) * gains[0]);
                b[i] = pair[1].process (right[i], c * delays[1], (c / 1.6) * gains[1]);
            }
        }
        for (Index i = 0; i < m; ++i)
        {
            out[0][from + i] = a[i] * levels[0];
            out[1][from + i] = b[i] * levels[1];
        }
    }
}

} // namespace RNBO
