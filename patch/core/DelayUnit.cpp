/*
 * Runs a switched stereo echo unit. DelayUnit takes settings lists, splits them into a mute head
 * and a parameter tail, and passes them to DelayNetwork, which glides its time, gain, cutoff and
 * echo fade before four delay lines build a ping-pong echo. setMuted only moves the echo fade to 0
 * or 1, so a muted unit keeps running the network until the fade has reached silence, and only
 * then copies its input through. start() marks that audio has run, which makes every later setting
 * glide instead of jump.
 */
#include "patch/core/DelayUnit.h"

#include "patch/objects/MessageTags.h"
#include "platform/rnbo/RNBO_PatcherState.h"

#include <cmath>
#include <string_view>
#include <tuple>
#include <utility>

namespace RNBO
{

namespace
{
constexpr double timeGlideMilliseconds = 50.0;
} // namespace

DelayNetwork::DelayNetwork (ChildPatcher& owner, const std::string& genObject)
    : TimedObject (owner), lines{DelayLine (genObject + "_delay_1"), DelayLine (genObject + "_delay_2"),
                                 DelayLine (genObject + "_delay_3"), DelayLine (genObject + "_delay_5")}
{
}

void DelayNetwork::setupObjects()
{
    for (std::size_t k = 0; k < lines.size(); ++k)
        lines[k].prepare (lineSizes[k]);
}

void DelayNetwork::prepare (SampleRate rate, Index)
{
    for (std::size_t k = 0; k < lines.size(); ++k)
    {
        // Clears after sizing, so no sample from before the new rate is read back.
        lines[k].prepare (lineSizes[k]);
        lines[k].reset();
    }
    gainGlide.prepare (rate);
    cutoffGlide.prepare (rate);
    echo.prepare (rate);
    // A delay that moves fast bends the pitch of what it echoes: the time moves more slowly.
    timeGlide.prepare (rate, timeGlideMilliseconds);
}

void DelayNetwork::setMuted (int m) noexcept
{
    muted = m;
    echo.set (m != 0 ? 0.0 : 1.0);
}

void DelayNetwork::start() noexcept
{
    for (auto* g : {&timeGlide, &gainGlide, &cutoffGlide, &echo})
        g->start();
}

void DelayNetwork::setDelayParameters (const list& tail) noexcept
{
    // Brings the glides to the current time first, so a new target starts its glide from where the
    // old one has got to.
    syncTime (owner.getCurrentTime());
    if (tail.size() >= 3)
        timeGlide.set (time = tail[2]);
    if (tail.size() >= 2)
        gainGlide.set (gain = tail[1]);
    if (tail.size() >= 1)
        cutoffGlide.set (cutoff = tail[0]);
}

void DelayNetwork::initializeMembers()
{
    cutoff = gain = time = 0.0;
    muted = 1;
    z1 = z2 = 0.0;
    for (auto* g : {&timeGlide, &gainGlide, &cutoffGlide, &echo})
    {
        g->reset();
        g->set (0.0);
    }
}

void DelayNetwork::process (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept
{
    const double T = owner.sampleRate() * 0.001;
    // Clamps the time to 1..10 ms, then converts it to samples: at 48 kHz, 25 ms becomes 10 × 48 =
    // 480 samples, which fits the 1920-sample lines.
    auto delayOf = [T] (double ms) { return (ms < 1.0 ? 1.0 : (ms > 10.0 ? 10.0 : ms)) * T; };
    const double rate = owner.sampleRate();
    auto poleOf = [rate] (double hz)
    {
        // With no rate yet, a pole of 1 holds the filter state where it stands.
        if (rate == 0.0)
            return 1.0;
        // One-pole coefficient exp(-2π·|f|/rate): 1000 Hz at 48 kHz gives about 0.877. A negative
        // cutoff acts like its magnitude.
        const double k = std::exp (-6.283185307179586 * std::fabs (hz) / rate);
        return k < 0.0 ? 0.0 : (k > 1.0 ? 1.0 : k);
    };
    if (gliding())
        run (in, out, n,
             [&]
             {
                 const double ms = timeGlide.next(), g = gainGlide.next();
                 // A cutoff that is not moving uses the stored cutoff field, not the glide's last
                 // output.
                 const double k = cutoffGlide.moving() ? poleOf (cutoffGlide.next()) : poleOf (cutoff);
                 return std::tuple{delayOf (ms), g, echo.next(), k};
             });
    else
    {
        // Held: the settings as written (a muted network that still runs has faded to silence).
        const std::tuple held{delayOf (time), gain, echo.value(), poleOf (cutoff)};
        run (in, out, n, [held] { return held; });
    }
    // Called after the block, so a setting that arrives before the first processed block jumps
    // straight to its value.
    start();
}

// Settings gives the delay (samples), the echo's gain, the echo's fade and the low-pass pole for each
// sample. The fade scales
// what goes into the network as well as what comes out: an echo that starts on a running signal swells
// from silence instead of replaying its onset as a step.
template <typename Settings>
void DelayNetwork::run (const SampleValue* const* in, SampleValue* const* out, Index n, Settings settings) noexcept
{
    const double* in1 = in[0];
    const double* in2 = in[1];
    double* out1 = out[0];
    double* out2 = out[1];
    const double T = owner.sampleRate() * 0.001;
    // y1 and y2 are the low-pass states. They live in locals during the loop and go back to z1 and
    // z2 at the end, so they carry over from block to block.
    double y1 = z1, y2 = z2;
    DelayLine::Cursor l1 (lines[delay1]), l2 (lines[delay2]), l3 (lines[delay3]), l5 (lines[delay5]);
    for (Index i = 0; i < n; ++i)
    {
        const auto [D, g, e, k] = settings();
        const double x1 = in1[i];
        const double x2 = in2[i];
        const double a = l1.read (T);
        const double b = l2.read (T);
        const double J = -0.5 * l3.read (D);
        y1 = k * (y1 - J) + J;
        const double R = -0.5 * l5.read (D);
        y2 = k * (y2 - R) + R;
        // Input 1 enters l5, is read back after D as R at -0.5, waits 1 ms in l1, is fed into l3
        // and after another D returns as J at +0.25. Input 2 takes the mirror path through l3, l2
        // and l5.
        l1.write (R);
        l5.write (b + x1 * e);
        l3.write (a + x2 * e);
        l2.write (J);
        for (auto* line : {&l1, &l2, &l3, &l5})
            line->advance();
        out1[i] = x1 + y1 * (g * e);
        out2[i] = x2 + y2 * (g * e);
    }
    z1 = y1;
    z2 = y2;
}

DelayUnit::DelayUnit (const char* name, const char* genObject, std::initializer_list<double> startList)
    : ChildPatcher (name, {2, 0, 2}), network (*this, genObject),
      togglePath (std::string (name) + "/toggle_obj-2"), messagePath (std::string (name) + "/message_obj-3"),
      toggleId (tagHash (togglePath)), messageId (tagHash (messagePath))
{
    // Reserving here keeps later list copies from allocating while audio runs, as long as the
    // lists stay within typicalLength.
    for (auto* l : {&kept, &head, &tail})
        l->reserve (typicalLength);
    for (const double v : startList)
        startValues.push (v);
}

void DelayUnit::initializeMembers()
{
    crosstalkToggle.setValue (0.0);
    startListBox.set (list{});
    kept.clear();
    splitPoint = 1.0;
}

void DelayUnit::receiveList (const list& values)
{
    // Cut to what the lists hold: the unit reads four values.
    copyWithin (values, kept);
    splitAndApply (kept);
}

void DelayUnit::splitAndApply (const list& values)
{
    head.clear();
    tail.clear();
    // The split point is truncated, and a point at or below 0 puts every element in the tail. With
    // the default 1, [1, 800, 0.5, 20] mutes and sets cutoff 800, gain 0.5 and time 20.
    const Index split = splitPoint > 0.0 ? static_cast<Index> (splitPoint) : 0;
    for (Index i = 0; i < values.size(); ++i)
        (i < split ? head : tail).push (values[i]);
    network.setDelayParameters (tail);
    // An empty head unmutes.
    network.setMuted (!head.empty() && head[0] != 0.0 ? 1 : 0); // a NaN counts as not 0
}

void DelayUnit::setCrosstalkToggle (double v) noexcept
{
    network.setMuted (crosstalkToggle.setValue (v) != 0.0 ? 1 : 0);
}

void DelayUnit::keepSwitchList (const list& values)
{
    copyWithin (values, kept);
    // An empty list switches the toggle off, so the echo is heard.
    setCrosstalkToggle (!values.empty() && values[0] != 0.0 ? 1.0 : 0.0);
}

void DelayUnit::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value)
{
    if (tag == tags::valin && objectId == toggleId)
        crosstalkToggle.setValue (value);
    else if (tag == tags::listin && objectId == messageId)
        startListBox.set (value);
}

void DelayUnit::handleList (MessageTag tag, MessageTag objectId, const list& values)
{
    if (tag == tags::listin && objectId == messageId)
        startListBox.set (values);
}

const char* DelayUnit::ownName (MessageTag tag)
{
    for (const char* name : {"valin", "listout", "listin", "valout"})
        if (tagHash (name) == tag)
            return name;
    if (tag == toggleId)
        return togglePath.c_str();
    if (tag == messageId)
        return messagePath.c_str();
    // Unknown tags get an empty name.
    return "";
}

void DelayUnit::savePresetState (PatcherState& state)
{
    syncTime (engineTime());
    state.getSubState ("__sps").getSubState ("p_obj-9");
}

void DelayUnit::restObjects (Index n) noexcept
{
    // Glides that are still moving run through silence; a muted, silent unit only calls start(),
    // so settings that arrive later glide.
    if (network.gliding())
        ChildPatcher::restObjects (n);
    else if (network.muted != 0 && !network.sounding())
        network.start(); // as perform passing the input alone
}

void DelayUnit::perform (const SampleValue* const* in, SampleValue* const* out, Index n) noexcept
{
    if (network.muted != 0 && !network.sounding())
    {
        network.start();
        // Both samples are read before either is written, so an output may share its buffer with
        // the other input.
        for (Index i = 0; i < n; ++i)
        {
            const double left = in[0][i];
            const double right = in[1][i];
            out[0][i] = left;
            out[1][i] = right;
        }
        return;
    }
    network.process (in, out, n);
}

} // namespace RNBO
