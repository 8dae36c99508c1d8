#include "patch/PatchRandom.h"
#include "patch/PatchSupport.h"
#include "patch/top/rnbomatic.h"
#include "platform/rnbo/RNBO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using RNBO::CoreObject;
using RNBO::TopPatcher;
namespace param = RNBO::param;

struct ParameterRecorder : RNBO::EventHandler
{
    std::vector<RNBO::ParameterIndex> order;
    void parameterEventArrived (const RNBO::ParameterEvent& e) override { order.push_back (e.getIndex()); }
};

// A core object over the real top patcher, with double buffers of two inputs and four outputs.
struct Rig
{
    CoreObject core{RNBO::makeTopPatcher};
    std::vector<std::vector<double>> in{2}, out{4};

    TopPatcher& patcher() { return static_cast<TopPatcher&> (core.getPatcher()); }

    void prepare (double rate, RNBO::Index block) { core.prepareToProcess (rate, block); }
    // The dry pair without its delay (delivered with the next block), so that a test of the bypass ramp
    // sees it against the input's own samples.
    void undelayedDry() { core.sendMessage (RNBO::dryDelayTag, 0, 0.0); }

    // Runs n samples of the given inputs (or silence), in blocks of at most the prepared size as the
    // plug-in sends them.
    void run (RNBO::Index n, const std::vector<double>* left = nullptr,
              const std::vector<double>* right = nullptr)
    {
        in[0] = left != nullptr ? *left : std::vector<double> (n, 0.0);
        in[1] = right != nullptr ? *right : std::vector<double> (n, 0.0);
        for (auto& o : out)
            o.assign (n, -7.0);
        const RNBO::Index block = core.getMaxBlockSize() > 0 ? core.getMaxBlockSize() : n;
        for (RNBO::Index done = 0; done < n; done += block)
        {
            const double* ins[2] = {in[0].data() + done, in[1].data() + done};
            double* outs[4] = {out[0].data() + done, out[1].data() + done, out[2].data() + done,
                               out[3].data() + done};
            core.process (ins, 2, outs, 4, std::min (block, n - done));
        }
    }

    // A parameter event that lands `samples` into the next block.
    void setAt (RNBO::ParameterIndex index, double value, double samples)
    {
        core.setParameterValue (index, value,
                                core.getCurrentTime() + samples * 1000.0 / core.getSampleRate());
    }
};

std::vector<double> noise (RNBO::Index n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<double> v (n);
    for (auto& x : v)
        x = d (gen);
    return v;
}

// n samples of silence with the given values from sample `at` on.
std::vector<double> pulses (std::size_t n, std::size_t at, std::initializer_list<double> values)
{
    std::vector<double> v (n, 0.0);
    std::copy (values.begin(), values.end(), v.begin() + static_cast<std::ptrdiff_t> (at));
    return v;
}

using Change = std::function<void (Rig&)>;
using Rendered = std::vector<std::vector<double>>;

// The four outputs of a fresh rig over the input pair (512 samples a block), after start-up at `rate`
// and `change`: what the patch renders with that change, to compare with another way to the same state.
Rendered renderAfter (const Change& change, const std::vector<double>& left, const std::vector<double>& right,
                      double rate = 48000.0)
{
    Rig rig;
    rig.prepare (rate, 512);
    rig.run (512);
    if (change)
        change (rig);
    Rendered rendered (4);
    for (std::size_t at = 0; at < left.size(); at += 512)
    {
        const auto n = std::min<std::size_t> (512, left.size() - at);
        const auto from = static_cast<std::ptrdiff_t> (at), to = static_cast<std::ptrdiff_t> (at + n);
        const std::vector<double> l (left.begin() + from, left.begin() + to),
            r (right.begin() + from, right.begin() + to);
        rig.run (static_cast<RNBO::Index> (n), &l, &r);
        for (std::size_t k = 0; k < 4; ++k)
            rendered[k].insert (rendered[k].end(), rig.out[k].begin(), rig.out[k].end());
    }
    return rendered;
}

// The early pair alone: the main pair also carries the dry input, which no pre-delay touches.
Rendered earlyPair (const Rendered& outputs)
{
    return {outputs[2], outputs[3]};
}

Change parameterChange (RNBO::ParameterIndex index, double value)
{
    return [=] (Rig& rig) { rig.setAt (index, value, 0); };
}

// A value into a top-level number box, as a message.
Change boxChange (const char* name, double value)
{
    return [=] (Rig& rig) {
        rig.core.sendMessage (RNBO::tagHash ("valin"), RNBO::tagHash (name), value,
                              rig.core.getCurrentTime());
    };
}

TEST (TopPatcher, ControlChangesMoveTheMappedParametersThroughTheirSetters)
{
    Rig rig;
    rig.prepare (48000, 64);
    rig.run (64);
    struct Case
    {
        std::vector<std::uint8_t> event;
        std::vector<std::pair<RNBO::ParameterIndex, double>> expected; // the parameters that change
    };
    const Case cases[] = {
        {{0xB0, 4, 64}, {{param::Decay, 64 * 0.007874015748 * 100.0}}},
        {{0xBF, 3, 127}, {{param::Bypass, 1.0}, {param::Size_Std, 127 * 0.007874015748 * 100.0}}},
        {{0xB5, 6, 0}, {{param::Predelay_Std, 0.0}}},
        {{0x90, 4, 100}, {}},  // a note-on
        {{0xB0, 16, 100}, {}}, // no block for controller 16
        {{0xB0, 4}, {}},       // too short
    };
    for (const auto& c : cases)
    {
        std::vector<double> before;
        for (RNBO::ParameterIndex i = 0; i < param::count; ++i)
            before.push_back (rig.patcher().getParameterValue (i));
        rig.patcher().processMidiEvent (rig.core.getCurrentTime(), 0, c.event.data(),
                                        static_cast<RNBO::Index> (c.event.size()));
        for (RNBO::ParameterIndex i = 0; i < param::count; ++i)
        {
            const auto found = std::find_if (c.expected.begin(), c.expected.end(),
                                             [i] (const auto& e) { return e.first == i; });
            const double want =
                found != c.expected.end() ? found->second : before[static_cast<std::size_t> (i)];
            EXPECT_NEAR (rig.patcher().getParameterValue (i), want, 1e-9)
                << "event " << int (c.event[0]) << " parameter " << i;
        }
        // Through the setter: the runtime hears of it like any other change.
        for (const auto& [index, value] : c.expected)
            EXPECT_NEAR (rig.core.getParameterValue (index), value, 1e-9);
    }
}

TEST (TopPatcher, EveryChildsParametersStartAfterTheTopLevelsTwentyEight)
{
    TopPatcher p;
    p.initialize();
    int children = 0;
    for (RNBO::ChildPatcher* child : p.children)
    {
        ++children;
        EXPECT_EQ (p.parameterOffsetOf (child), param::count) << child->patchName();
        EXPECT_EQ (child->getParameterOffset(), param::count) << child->patchName();
    }
    EXPECT_EQ (children, 35); // 26 members and the source positions' six voices and three stores
    RNBO::ContourList stranger;
    EXPECT_EQ (p.parameterOffsetOf (&stranger), 0);
    EXPECT_EQ (p.parameterOffsetOf (nullptr), 0);
}

// Rigs made by this are alike to the sample: the shared random state and the clock are pinned for each.
std::unique_ptr<Rig> pinnedRig()
{
    RNBO::PatchRandomTesting::seedShared (7);
    RNBO::PatchRandomTesting::pinClock (1234);
    auto rig = std::make_unique<Rig>();
    RNBO::PatchRandomTesting::pinClock (std::nullopt);
    return rig;
}

// Nothing pinned: the shared random state has moved on and the clock has ticked between the two, yet
// their noise and random objects are seeded alike, so the same input renders the same output.
TEST (TopPatcher, TwoInstancesRenderTheSameInputAlike)
{
    auto first = std::make_unique<Rig>();
    for (int k = 0; k < 3; ++k)
        RNBO::xoshiroNext();
    for (const auto start = std::clock(); std::clock() == start;)
    {
    }
    auto second = std::make_unique<Rig>();
    const auto left = noise (4096, 3), right = noise (4096, 4);
    for (Rig* r : {first.get(), second.get()})
    {
        r->prepare (48000, 512);
        r->run (512);
        for (RNBO::Index at = 0; at < 4096; at += 512)
        {
            const std::vector<double> l (left.begin() + at, left.begin() + at + 512),
                rr (right.begin() + at, right.begin() + at + 512);
            r->run (512, &l, &rr);
        }
    }
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ (first->out[k], second->out[k]) << "output " << k;
    EXPECT_NE (first->out[0], std::vector<double> (512, 0.0)); // the tail is sounding
}

// A rig that runs on without bypass shows what the mix gave; the bypassed rig crossfades from that to
// the dry input (undelayed here) over 30 ms, starting at the event's sample.
TEST (TopPatcher, BypassCrossfadesFromTheMixToTheDryInputOverThirtyMilliseconds)
{
    for (const int at : {0, 100})
    {
        auto plain = pinnedRig(), bypassed = pinnedRig();
        const std::vector<double> ones (2048, 1.0);
        for (Rig* r : {plain.get(), bypassed.get()})
        {
            r->prepare (48000, 2048);
            r->undelayedDry();
            r->run (2048); // start-up events and parameter re-sends
        }
        bypassed->setAt (param::Bypass, 1.0, at);
        plain->run (2048, &ones, &ones);
        bypassed->run (2048, &ones, &ones);
        for (int k = 0; k < 2048; ++k)
        {
            const double c = k < at ? 0.0 : std::min (1.0, (k - at) / 1440.0);
            ASSERT_NEAR (bypassed->out[0][static_cast<std::size_t> (k)],
                         (1.0 - c) * plain->out[0][static_cast<std::size_t> (k)] + c, 1e-12)
                << at << ": " << k;
        }
        ASSERT_EQ (bypassed->out[0][static_cast<std::size_t> (at + 1440)], 1.0) << at;

        // Then the inputs pass bit for bit.
        const auto left = noise (2048, 1), right = noise (2048, 2);
        bypassed->run (2048, &left, &right);
        EXPECT_EQ (bypassed->out[0], left) << at;
        EXPECT_EQ (bypassed->out[1], right) << at;
    }
}

// The dry pair is as late as the wet path: L0 at the patch's own block size until the host tells the
// host's L0, which the lines hold up to the longest L0 of the patch's block size.
TEST (TopPatcher, TheDryPairComesAsLateAsTheWetPath)
{
    struct Case
    {
        double told; // < 0: nothing told
        std::size_t heard;
    };
    for (const Case c : {Case{-1.0, 443}, Case{427.0, 427}, Case{5000.0, 443}, Case{-3.0, 0}})
    {
        Rig rig;
        rig.prepare (48000, 512);
        if (c.told != -1.0)
            rig.core.sendMessage (RNBO::dryDelayTag, 0, c.told);
        rig.setAt (param::Amount, 0.0, 0);
        rig.run (512);
        rig.run (2048); // past the mix ramp
        std::vector<double> impulse (1024, 0.0);
        impulse[0] = 1.0;
        rig.run (1024, &impulse, &impulse);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& o = rig.out[static_cast<std::size_t> (ch)];
            const auto peak = std::max_element (
                o.begin(), o.end(), [] (double a, double b) { return std::fabs (a) < std::fabs (b); });
            EXPECT_EQ (static_cast<std::size_t> (peak - o.begin()), c.heard) << c.told;
            EXPECT_EQ (*peak, 1.0) << c.told;
        }
    }
}

TEST (TopPatcher, PredelayLinesAreSizedForHalfASecondWithA100MsCrossfade)
{
    Rig rig;
    rig.prepare (44100, 512);
    for (int k = 0; k < 2; ++k)
    {
        const auto& line = rig.patcher().predelayLine (k);
        EXPECT_EQ (line.maxDelay(), 22050u);
        EXPECT_EQ (line.frames(), 32768u);
    } // the 100 ms crossfade is heard in APredelayChangeCrossfadesToTheRampsFirstStepOfTwoSamples
    EXPECT_EQ (rig.patcher().bufferAt (0)->getName(), "delaytilde_03_del_bufferobj");
    EXPECT_EQ (rig.patcher().bufferAt (1)->getName(), "delaytilde_04_del_bufferobj");
    EXPECT_EQ (rig.patcher().bufferAt (2), nullptr);
}

// A line over its own data reference, written with 1, 2, 3, ... so a read tells how far back it looked.
struct LineFixture : testing::Test
{
    RNBO::DataRef ref;
    RNBO::PredelayLine line;
    LineFixture()
    {
        line.attach (std::make_shared<RNBO::Float64Buffer> (ref));
        line.prepare ({44100.0});
    }
    void writeRamp (int n)
    {
        for (int i = 1; i <= n; ++i)
            line.write (i);
    }
};

TEST_F (LineFixture, ReadsClampToOneSampleAndToTheMaximum)
{
    writeRamp (30000);
    EXPECT_EQ (line.read (0.0), 30000.0); // one sample back
    EXPECT_EQ (line.read (1.0), 30000.0);
    EXPECT_EQ (line.read (10.5), 30000.0 - 9.5);        // interpolated
    EXPECT_EQ (line.read (30000.0), 30001.0 - 22050.0); // above D reads D
}

TEST_F (LineFixture, ADelayChangeCrossfadesFromTheOldDelayOverTheFadeLength)
{
    const int n = 6000;
    std::vector<double> in (n), delay (n, 10.0), out (n);
    for (int i = 0; i < n; ++i)
        in[i] = i + 1;
    delay[0] = 10.0;
    for (int i = 1000; i < n; ++i)
        delay[i] = 100.0;
    line.process (in.data(), delay.data(), out.data(), n);
    // Sample i reads i + 1 - d (1-based values written after the read).
    EXPECT_EQ (out[999], 1000.0 - 10.0);
    EXPECT_EQ (out[1000], 1001.0 - 10.0); // the first sample of a change still reads the old delay
    const double g = 4409.0 / 4410.0;
    EXPECT_NEAR (out[1001], (1002.0 - 100.0) * (1.0 - g) + (1002.0 - 10.0) * g, 1e-9);
    EXPECT_EQ (out[1000 + 4410], 1000.0 + 4410.0 + 1.0 - 100.0); // fade over: the new delay alone
}

// A reset (a forced or block-size prepare) in the middle of a crossfade: the zeroed line takes the next
// delay at once, with nothing of the old one faded in.
TEST_F (LineFixture, AResetDuringACrossfadeTakesTheNextDelayWithoutOne)
{
    std::vector<double> in (1100, 0.5), delay (1100, 10.0), out (1100);
    for (int i = 1000; i < 1100; ++i)
        delay[static_cast<std::size_t> (i)] = 100.0; // a fade of 4410 samples begins at 1000
    line.process (in.data(), delay.data(), out.data(), 1100);
    line.reset();

    const int n = 600;
    std::vector<double> ramp (n), fifty (n, 50.0), after (n);
    for (int i = 0; i < n; ++i)
        ramp[static_cast<std::size_t> (i)] = i + 1;
    line.process (ramp.data(), fifty.data(), after.data(), n);
    for (int i = 50; i < n; ++i)
        ASSERT_EQ (after[static_cast<std::size_t> (i)], i + 1.0 - 50.0) << "sample " << i;
}

// The pre-delay by where an impulse's echo lands in the early pair. Once both lines have settled (two
// crossfades of 100 ms), 100 ms delays by 4410 samples at 44.1 kHz and 10 ms by 441: an impulse 3969
// samples later into the 10 ms patch renders the same, one sample more does not.
TEST (TopPatcher, APredelayOf100MsDelaysBy4410SamplesAt44100)
{
    constexpr std::size_t settled = 9216, length = settled + 8192;
    const auto at = [] (std::size_t k) { return pulses (length, k, {1.0}); };
    const auto longer = earlyPair (
        renderAfter (parameterChange (param::Predelay_Std, 100.0), at (settled), at (settled), 44100.0));
    EXPECT_NE (longer[0], std::vector<double> (length, 0.0));
    const auto shorter = [&] (std::size_t k) {
        return earlyPair (renderAfter (parameterChange (param::Predelay_Std, 10.0), at (k), at (k), 44100.0));
    };
    EXPECT_EQ (shorter (settled + 4410 - 441), longer);
    EXPECT_NE (shorter (settled + 4410 - 441 + 1), longer);
}

// A new pre-delay glides over 50 ms: 100 ms goes up by 4410 / 2205 = 2 samples a sample, from the sample
// after the change. The line crossfades from its old delay (none: one sample) to that first step and
// takes no other value until the fade is over, so an impulse at the change comes out one sample later
// whole and two samples later weighted 1 - g, g = 4409 / 4410: what the unchanged patch renders for
// that pair of pulses.
TEST (TopPatcher, APredelayChangeCrossfadesToTheRampsFirstStepOfTwoSamples)
{
    constexpr std::size_t length = 8192;
    const auto impulse = pulses (length, 0, {1.0});
    const auto changed =
        earlyPair (renderAfter (parameterChange (param::Predelay_Std, 100.0), impulse, impulse, 44100.0));
    EXPECT_NE (changed[0], std::vector<double> (length, 0.0));
    const auto weighted = pulses (length, 0, {1.0, 1.0 - 4409.0 / 4410.0});
    EXPECT_EQ (earlyPair (renderAfter (nullptr, weighted, weighted, 44100.0)), changed);
}

// The kept pre-delay is in milliseconds: moved from 44.1 to 48 kHz, 100 ms delays by 4800 samples and 10 ms
// by 480, from the first sample at the new rate (the cleared lines take it without a crossfade).
TEST (TopPatcher, ARateChangeKeepsThePredelayInMilliseconds)
{
    constexpr std::size_t length = 9216;
    const auto moved = [] (double ms)
    {
        return [=] (Rig& rig)
        {
            rig.setAt (param::Predelay_Std, ms, 0);
            rig.run (9216); // the 44.1 kHz crossfades are over
            rig.prepare (48000, 512);
            EXPECT_EQ (rig.patcher().predelayMs(), ms);
            EXPECT_EQ (rig.patcher().predelayLine (0).maxDelay(), 24000u);
        };
    };
    const auto at = [] (std::size_t k) { return pulses (length, k, {1.0}); };
    const auto longer = earlyPair (renderAfter (moved (100.0), at (512), at (512), 44100.0));
    EXPECT_NE (longer[0], std::vector<double> (length, 0.0));
    EXPECT_EQ (earlyPair (renderAfter (moved (10.0), at (512 + 4800 - 480), at (512 + 4800 - 480), 44100.0)),
               longer);
    EXPECT_NE (
        earlyPair (renderAfter (moved (10.0), at (512 + 4800 - 480 + 1), at (512 + 4800 - 480 + 1), 44100.0)),
        longer);
}

TEST (TopPatcher, StartupResendsEveryParameterButSphereLiteInTheSortedOrder)
{
    Rig rig;
    ParameterRecorder recorder;
    auto side = rig.core.openParameterInterface (RNBO::ParameterEventInterface::Asynchronous, &recorder);
    rig.prepare (44100, 512);
    rig.run (512);
    side->drainEvents();
    const std::vector<std::string> expected{
        "Azimuth",       "Elevation",         "Width",         "Volume",        "Lowcut_Std",
        "Highcut_Std",   "Mid-freq_Std",      "Mid-gain_Std",  "D-room1_debug", "D-room1to2_debug",
        "D-room2_debug", "D-ZUB-A_debug",     "D-ZUB-B_debug", "D-ZUB-C_debug", "D-countour_debug",
        "D-ZUB_debug",   "D-Crosstalk_debug", "Bypass",        "Mod_Std",       "Size_Std",
        "Predelay_Std",  "Sphere_Std",        "Contour_Std",   "Style_Std",     "Decay",
        "Amount",        "D-Sphere_debug"};
    std::vector<std::string> seen;
    for (auto index : recorder.order)
        seen.emplace_back (rig.patcher().getParameterName (index));
    EXPECT_EQ (seen, expected);
}

// Start-up leaves the tone list {20, 20000, 2550, 0} in force in the output section: sending those four
// values to the tone boxes again renders the same, another low cut does not. It numbers the voices 1 to 6.
TEST (TopPatcher, StartUpLeavesTheToneAt20To20000HzWithAFlatMidAt2550Hz)
{
    const auto left = noise (4096, 9), right = noise (4096, 10);
    const auto started = renderAfter (nullptr, left, right);
    const Change sameTone = [] (Rig& rig)
    {
        for (const auto& [box, value] :
             {std::pair{"number_obj-136", 20.0}, std::pair{"number_obj-137", 20000.0},
              std::pair{"number_obj-143", 2550.0}, std::pair{"number_obj-144", 0.0}})
            boxChange (box, value) (rig);
    };
    EXPECT_EQ (renderAfter (sameTone, left, right), started);
    EXPECT_NE (renderAfter (boxChange ("number_obj-136", 200.0), left, right), started);

    // Each value in its own stage of the tone section.
    Rig rig;
    rig.prepare (44100, 512);
    rig.run (512);
    using Tone = RNBO::ToneSection;
    const auto& tone = rig.patcher().out.toneSection;
    EXPECT_EQ (tone.filter (Tone::lowcutStage).frequency(), 20.0);
    EXPECT_EQ (tone.filter (Tone::highcutStage).frequency(), 20000.0);
    EXPECT_EQ (tone.filter (Tone::midStage).frequency(), 2550.0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (rig.patcher().positions.voices[static_cast<std::size_t> (k)].voice(), k + 1);
}

// STORE's start-up Style gain of -12 dB is in force on the damped pair, the signals the room 2 gate
// scales: with the Style gain at 1 and that gate at -12 dB the patch renders the same, and with the
// Style gain at 1 alone it does not. (The gate jumps where the Style gain glides: each change is followed
// by a block of silence, in which the glide ends unheard.)
TEST (TopPatcher, StoresStartUpStyleGainOfMinus12DbScalesTheDampedPair)
{
    const auto left = noise (4096, 13), right = noise (4096, 14);
    const auto unity = [] (Rig& rig)
    {
        rig.patcher().setStyleGain (1.0);
        rig.run (512);
    };
    const Change gateInstead = [&] (Rig& rig)
    {
        unity (rig);
        boxChange ("number_obj-32", RNBO::dbToGain (-12.0)) (rig);
    };
    const auto started = renderAfter ([] (Rig& rig) { rig.run (512); }, left, right);
    EXPECT_EQ (renderAfter (gateInstead, left, right), started);
    EXPECT_NE (renderAfter (unity, left, right), started);
}

// The room gates by what the patch renders: start-up leaves both fully open (setting a gate's parameter to
// 1 changes nothing), and each gate's parameter closes the gate its own box holds, not the other one.
TEST (TopPatcher, EachRoomGateParameterOpensAndClosesItsOwnGate)
{
    const auto left = noise (4096, 5), right = noise (4096, 6);
    const auto render = [&] (const Change& change) { return renderAfter (change, left, right); };
    struct Case
    {
        RNBO::ParameterIndex gate;
        const char *ownBox, *otherBox;
    };
    const auto started = render (nullptr);
    EXPECT_NE (started[0], std::vector<double> (4096, 0.0));
    for (const auto& c : {Case{param::D_room1_debug, "number_obj-19", "number_obj-32"},
                          Case{param::D_room2_debug, "number_obj-32", "number_obj-19"}})
    {
        EXPECT_EQ (render (parameterChange (c.gate, 1.0)), started) << c.ownBox;
        EXPECT_EQ (render (boxChange (c.ownBox, 1.0)), started) << c.ownBox;
        const auto closed = render (parameterChange (c.gate, 0.0));
        EXPECT_NE (closed, started) << c.ownBox;
        EXPECT_EQ (closed, render (boxChange (c.ownBox, 0.0))) << c.ownBox;
        EXPECT_NE (closed, render (boxChange (c.otherBox, 0.0))) << c.ownBox;
    }
}

TEST (TopPatcher, APrepareWithTheSameRateAndSizeKeepsThePredelayContents)
{
    Rig rig;
    rig.prepare (44100, 512);
    const std::vector<double> ones (512, 1.0);
    rig.run (512, &ones, &ones);
    ASSERT_EQ (rig.patcher().predelayLine (0).read (100.0), 0.5);
    rig.prepare (44100, 512);
    EXPECT_EQ (rig.patcher().predelayLine (0).read (100.0), 0.5);
    rig.core.prepareToProcess (44100, 512, true);
    EXPECT_EQ (rig.patcher().predelayLine (0).read (100.0), 0.0);
}

TEST (TopPatcher, ASmallerBlockSizeIsTakenWithoutShrinking)
{
    Rig rig;
    rig.prepare (44100, 512);
    rig.run (512);
    rig.prepare (44100, 256);
    EXPECT_EQ (rig.patcher().maxBlockSize(), 256u);
    EXPECT_EQ (rig.patcher().timing().blockSize, 256);
    rig.run (256);
    // Growing again up to the old size keeps the storage; only a larger size grows it.
    struct Step
    {
        RNBO::Index prepared, capacity;
    };
    for (const auto& step : {Step{384, 512}, Step{256, 512}, Step{1024, 1024}, Step{512, 1024}})
    {
        rig.prepare (44100, step.prepared);
        rig.run (step.prepared);
        EXPECT_EQ (rig.patcher().maxBlockSize(), step.prepared);
        EXPECT_EQ (rig.patcher().signalCapacity(), step.capacity) << step.prepared;
        for (RNBO::ChildPatcher* child : rig.patcher().children)
        {
            EXPECT_EQ (child->bufferCapacity(), step.capacity)
                << child->patchName() << " " << step.prepared;
        }
    }
}

// The plug-in slices a host's blocks to the prepared size before they reach the engine; a longer one that
// still comes in is silent there and moves nothing: the next block comes out as from a rig that never saw it.
TEST (TopPatcher, ABlockLongerThanPreparedIntoTheEngineComesOutSilentAndChangesNothing)
{
    auto wholeRig = pinnedRig(), partsRig = pinnedRig();
    Rig& whole = *wholeRig;
    Rig& parts = *partsRig;
    for (Rig* r : {&whole, &parts})
    {
        r->prepare (48000, 256);
        r->undelayedDry();
        r->run (256);
        r->setAt (param::Bypass, 1.0, 0);
        r->run (1); // the event lands at the start of the next block
    }
    const auto left = noise (1024, 3), right = noise (1024, 4);
    std::vector<double> o[4];
    for (auto& v : o)
        v.assign (1024, 1.0);
    const double* ins[2] = {left.data(), right.data()};
    double* outs[4] = {o[0].data(), o[1].data(), o[2].data(), o[3].data()};
    whole.core.process (ins, 2, outs, 4, 1024);
    for (const auto& v : o)
        EXPECT_EQ (v, std::vector<double> (1024, 0.0));
    EXPECT_EQ (whole.core.getCurrentTime(), parts.core.getCurrentTime());
    EXPECT_EQ (whole.patcher().timing().sampleCounter, parts.patcher().timing().sampleCounter);

    const std::vector<double> l (left.begin(), left.begin() + 256), r (right.begin(), right.begin() + 256);
    whole.run (256, &l, &r);
    parts.run (256, &l, &r);
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_EQ (whole.out[c], parts.out[c]) << "output " << c + 1;
    EXPECT_NE (whole.out[0][10], 0.0);
}

TEST (TopPatcher, ABlockLongerThanPreparedStraightIntoThePatcherComesOutSilent)
{
    auto rig = pinnedRig();
    rig->prepare (48000, 256);
    rig->undelayedDry();
    rig->run (256);
    rig->setAt (param::Bypass, 1.0, 0); // the dry pair comes out at once
    rig->run (1);
    const double counter = rig->patcher().timing().sampleCounter;
    const auto left = noise (257, 5), right = noise (257, 6);
    std::vector<double> o[4];
    for (auto& v : o)
        v.assign (257, 1.0);
    const double* ins[2] = {left.data(), right.data()};
    double* outs[4] = {o[0].data(), o[1].data(), o[2].data(), o[3].data()};
    rig->patcher().process (ins, 2, outs, 4, 257);
    for (const auto& v : o)
        EXPECT_EQ (v, std::vector<double> (257, 0.0));
    EXPECT_EQ (rig->patcher().timing().sampleCounter, counter);
    rig->run (256, &left, &right); // and the next block of the prepared size runs as ever
    EXPECT_NE (rig->out[0][10], 0.0);
}

TEST (TopPatcher, TransportGivesBeatTwoAtOneSecondAt120Bpm)
{
    Rig rig;
    rig.prepare (44100, 512);
    auto& p = rig.patcher();
    EXPECT_EQ (p.beatTimeAt (1000.0), 0.0); // stopped
    p.onTransport (0.0, 1);
    EXPECT_DOUBLE_EQ (p.beatTimeAt (1000.0), 2.0);
    const auto anchors = p.transport().anchors().size();
    p.onTempo (0.0, 120.0); // the tempo in force: nothing recorded
    EXPECT_EQ (p.transport().anchors().size(), anchors);
    p.onTempo (0.0, 60.0);
    EXPECT_DOUBLE_EQ (p.beatTimeAt (1000.0), 1.0);
    rig.run (512);
    EXPECT_EQ (p.transport().anchors().size(), 2u); // cut back to the latest anchor
}

TEST (TopPatcher, BarOffsetIn68)
{
    Rig rig;
    rig.prepare (44100, 512);
    auto& p = rig.patcher();
    p.onTimeSignature (0.0, 6, 8);
    EXPECT_EQ (p.transport().signatureAt (0.0), (std::pair<int, int>{6, 8}));
    p.onBarBeatUnits (0.0, 2, 1, 0.0);
    EXPECT_EQ (p.transport().barOffset(), 6.0);
}

TEST (TopPatcher, Outputs3And4DoNotDependOnAmountVolumeOrBypass)
{
    auto aRig = pinnedRig(), bRig = pinnedRig();
    Rig& a = *aRig;
    Rig& b = *bRig;
    for (Rig* r : {&a, &b})
    {
        r->prepare (44100, 512);
        r->run (512);
    }
    b.setAt (param::Amount, 0.0, 0);
    b.setAt (param::Volume, -18.0, 0);
    b.setAt (param::Bypass, 1.0, 0);
    const auto left = noise (512, 5), right = noise (512, 6);
    for (int k = 0; k < 8; ++k)
    {
        a.run (512, &left, &right);
        b.run (512, &left, &right);
        EXPECT_EQ (a.out[2], b.out[2]);
        EXPECT_EQ (a.out[3], b.out[3]);
    }
    EXPECT_NE (a.out[0], b.out[0]); // the settings did reach the main outputs
}

} // namespace

namespace
{

// A patcher after start-up, at 44.1 kHz, for the setters' reach.
struct Started : testing::Test
{
    Rig rig;
    Started()
    {
        rig.prepare (44100, 512);
        rig.run (512);
    }
    TopPatcher& p() { return rig.patcher(); }
    void set (RNBO::ParameterIndex index, double v)
    {
        rig.setAt (index, v, 0);
        rig.run (1);
    }
};

// Each setter by what the patch renders: the parameter renders just what its value, as the receiving
// object takes it, sent straight to that object renders (and something else than the start-up state).
TEST (TopPatcher, SettersReachTheirObjects)
{
    using RNBO::ChildPatcher;
    // Receivers are re-timed to the event's time first, as the setters do.
    const auto at = [] (Rig& rig, ChildPatcher& child) -> ChildPatcher&
    {
        child.syncTime (rig.core.getCurrentTime());
        return child;
    };
    struct Case
    {
        RNBO::ParameterIndex index;
        double value;
        Change received;
        Change before = nullptr; // a state in which the change is heard
    };
    // The third delay unit sounds only with the binaural child bypassed.
    const Change bypassed = [] (Rig& rig)
    {
        rig.setAt (param::D_ZUB_debug, 1.0, 0);
        rig.run (512);
    };
    const Case cases[] = {
        {param::Amount, 50.0, boxChange ("number_obj-13", 0.5)},
        {param::Volume, -18.0,
         [&] (Rig& rig)
         {
             at (rig, rig.patcher().out);
             rig.patcher().out.setVolumeGain (0.12589254117941673);
         }},
        {param::D_ZUB_debug, 1.0,
         [&] (Rig& rig)
         {
             at (rig, rig.patcher().zubBypass);
             rig.patcher().zubBypass.setChoice (2.0);
         }},
        {param::D_countour_debug, 1.0, boxChange ("number_obj-219", 0.0)},
        {param::D_ZUB_B_debug, 0.0,
         [&] (Rig& rig)
         {
             for (RNBO::FadeSwitch* fade : {static_cast<RNBO::FadeSwitch*> (&rig.patcher().fadeBL),
                                            static_cast<RNBO::FadeSwitch*> (&rig.patcher().fadeBR)})
             {
                 at (rig, *fade);
                 fade->setChoice (0.0);
             }
         }},
        {param::D_Crosstalk_debug, 1.0,
         [&] (Rig& rig)
         {
             auto& p = rig.patcher();
             for (RNBO::DelayUnit* unit :
                  std::initializer_list<RNBO::DelayUnit*>{&p.delayUnitA, &p.delayUnitB, &p.delayUnitC})
             {
                 at (rig, *unit);
                 unit->setCrosstalkToggle (1.0);
             }
         },
         bypassed},
        {param::Mod_Std, 0.0,
         [&] (Rig& rig) { rig.patcher().store.setModFactor (0.3, rig.core.getCurrentTime()); }},
        {param::Elevation, 90.0,
         [&] (Rig& rig)
         {
             for (auto& voice : rig.patcher().positions.voices)
             {
                 at (rig, voice);
                 voice.setElevation (85.0);
             }
         }},
    };
    const auto left = noise (4096, 15), right = noise (4096, 16);
    const auto started = renderAfter (nullptr, left, right);
    for (const auto& c : cases)
    {
        const auto after = [&c] (const Change& change) -> Change
        {
            return [&c, change] (Rig& rig)
            {
                if (c.before)
                    c.before (rig);
                change (rig);
            };
        };
        const auto set = renderAfter (after (parameterChange (c.index, c.value)), left, right);
        EXPECT_NE (set, c.before ? renderAfter (c.before, left, right) : started) << "parameter " << c.index;
        EXPECT_EQ (renderAfter (after (c.received), left, right), set) << "parameter " << c.index;
    }
    // The parameter itself keeps the value it was given.
    Rig rig;
    rig.prepare (48000, 512);
    rig.setAt (param::Elevation, 90.0, 0);
    rig.run (512);
    EXPECT_EQ (rig.patcher().getParameterValue (param::Elevation), 90.0);
}

// Every host parameter (a parameter of the table whose tag the host keeps) has a setter path: moving it
// from its initial value to the far end of its range changes what the patch renders. A parameter added
// to the table without its case in the setters changes nothing and fails here.
TEST (TopPatcher, EveryHostParameterChangesWhatThePatchRenders)
{
    const auto seenByHost = [] (std::string_view name)
    {
        const auto k = name.rfind ('_');
        if (k == std::string_view::npos || k == 0)
            return true;
        std::string tag (name.substr (k + 1));
        std::transform (tag.begin(), tag.end(), tag.begin(), [] (unsigned char c) { return std::tolower (c); });
        return tag != "debug" && tag != "free" && tag != "lite" && tag != "pro";
    };
    const auto left = noise (4096, 21), right = noise (4096, 22);
    const auto started = renderAfter (nullptr, left, right);
    int hostParameters = 0;
    for (RNBO::ParameterIndex index = 0; index < param::count; ++index)
    {
        const auto& row = RNBO::patchParameters[static_cast<std::size_t> (index)];
        if (!seenByHost (row.name))
            continue;
        ++hostParameters;
        const double farEnd = row.initialValue == row.max ? row.min : row.max;
        EXPECT_NE (renderAfter (parameterChange (index, farEnd), left, right), started) << row.name;
    }
    EXPECT_GT (hostParameters, 0);
}

// The voices' reports reach the binaural child as twelve values, voice 1 first.
TEST_F (Started, VoicesSetTheSourcePositionsOfTheBinauralChild)
{
    const RNBO::list before = p().zub.sourcePositions.contents();
    ASSERT_EQ (before.size(), 12u);
    set (param::Azimuth, 10);
    const RNBO::list& after = p().zub.sourcePositions.contents();
    ASSERT_EQ (after.size(), 12u);
    for (RNBO::Index k = 0; k < 12; k += 2)
    {
        double turned = before[k] + 10.0;
        turned = turned >= 180.0 ? turned - 360.0 : turned;
        EXPECT_DOUBLE_EQ (after[k], turned) << "azimuth of voice " << k / 2 + 1;
        EXPECT_EQ (after[k + 1], before[k + 1]) << "elevation of voice " << k / 2 + 1;
    }
}

// Size and Decay scale into the boxes that hold their smoothing and ramp targets (Size 50: size 0.83 and
// limit 0.5; Size 100: limit 0.8; Decay 100: 0.8), and the patch renders just what those box values sent
// straight to their boxes render.
TEST (TopPatcher, SizeAndDecayScaleIntoTheirSmoothingAndRampTargets)
{
    struct Case
    {
        RNBO::ParameterIndex index;
        double value;
        std::vector<std::pair<const char*, double>> boxes;
    };
    const Case cases[] = {
        {param::Size_Std, 50.0, {{"number_obj-30", 0.83}, {"number_obj-223", 0.5}}},
        {param::Size_Std, 100.0, {{"number_obj-30", 1.6}, {"number_obj-223", 0.8}}},
        {param::Decay, 100.0, {{"number_obj-26", 0.8}}},
    };
    const auto left = noise (4096, 11), right = noise (4096, 12);
    const auto started = renderAfter (nullptr, left, right, 44100.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.index << " at " << c.value);
        std::vector<double> reached;
        const Change setter = [&] (Rig& rig)
        {
            rig.setAt (c.index, c.value, 0);
            rig.run (1);
            for (const auto& [box, expected] : c.boxes)
            {
                reached.push_back (rig.patcher().numberBoxValue (box));
                EXPECT_NEAR (reached.back(), expected, 1e-12) << box;
            }
        };
        const Change boxes = [&] (Rig& rig)
        {
            for (std::size_t k = 0; k < c.boxes.size(); ++k)
                boxChange (c.boxes[k].first, reached[k]) (rig);
            rig.run (1);
        };
        const auto set = renderAfter (setter, left, right, 44100.0);
        EXPECT_NE (set, started);
        EXPECT_EQ (renderAfter (boxes, left, right, 44100.0), set);
    }
}

TEST_F (Started, ASecondPredelayHalfwayStartsFromTheValueReached)
{
    set (param::Predelay_Std, 100); // 4410 samples over 2205
    rig.run (1101);                 // halfway: 1102 samples into the ramp
    const double reached = p().predelayRampObject().value();
    EXPECT_NEAR (reached, 4410.0 * 1102 / 2205, 1e-6);
    rig.setAt (param::Predelay_Std, 0, 0);
    rig.run (1);
    EXPECT_NEAR (p().predelayRampObject().value(), reached, 4410.0 / 2205 + 1e-6);
    EXPECT_LT (p().predelayRampObject().value(), reached);
}

TEST_F (Started, VersionSumIsKeptByTheVersionChild)
{
    rig.core.sendMessage (RNBO::tagHash ("version"), 0, 1.5);
    rig.run (1);
    EXPECT_EQ (p().versionReceiver.received, 2.5);
    EXPECT_EQ (p().versionReceiver.integerPart, 2.0);
}

TEST (TopPatcher, SmoothingRampLengthsFollowTheSampleRate)
{
    Rig rig;
    rig.prepare (96000, 512);
    rig.run (512);
    EXPECT_EQ (rig.patcher().sizeSmootherObject().rampUp(), 4800.0);
    EXPECT_EQ (rig.patcher().sizeSmootherObject().rampDown(), 19200.0);
    EXPECT_EQ (rig.patcher().numberBoxValue ("number_obj-74"), 4800.0);
    EXPECT_EQ (rig.patcher().numberBoxValue ("number_obj-72"), 19200.0);
}

TEST (SmoothingRamp, RisesAndFallsOverItsOwnLengths)
{
    RNBO::SmoothingRamp ramp;
    ramp.setLengths (4, 2);
    ramp.setTarget (1.0);
    double out[6];
    ramp.process (out, 6);
    EXPECT_EQ (std::vector<double> (out, out + 6), (std::vector<double>{0.25, 0.5, 0.75, 1, 1, 1}));
    ramp.setTarget (0.0);
    ramp.process (out, 3);
    EXPECT_EQ (std::vector<double> (out, out + 3), (std::vector<double>{0.5, 0, 0}));
}

TEST (LookupObject, RoundsIndexesAndPassesTheFirstHit)
{
    RNBO::LookupObject mod{0.3, 1.0};
    const std::vector<std::pair<double, std::optional<double>>> cases{
        {0.0, 0.3}, {1.0, 1.0}, {0.5, 1.0}, {2.0, std::nullopt}, {-1.0, std::nullopt}, {-0.5, std::nullopt}};
    for (const auto& [in, expected] : cases)
        EXPECT_EQ (mod.lookup (std::span<const double> (&in, 1)), expected) << in;
}

TEST (TopPatcher, TransportEventsThatChangeNothingRecordOnlyWhatTheyMust)
{
    Rig rig;
    rig.prepare (44100, 512);
    auto& p = rig.patcher();
    p.onBeatTime (0.0, 0.0005); // within 0.001 of beat 0: the anchor is still appended
    EXPECT_EQ (p.transport().anchors().size(), 4u);
    p.onTimeSignature (0.0, 4, 4); // already in force
    EXPECT_EQ (p.transport().signatures().size(), 3u);
    p.onTempo (0.0, 100.0);
    p.onTempo (0.0, 110.0);
    p.onTempo (0.0, 90.0);
    rig.run (512);
    ASSERT_EQ (p.transport().anchors().size(), 2u);
    EXPECT_EQ (p.transport().tempo(), 90.0);
    EXPECT_EQ (p.transport().tempoSignal()[0], 90.0);
}

TEST (TopPatcher, NullInputsReadAsSilenceAndMissingOutputsAreDiscarded)
{
    Rig rig;
    rig.prepare (44100, 64);
    rig.run (64);
    double a[64], b[64];
    double* outs[2] = {a, b};
    rig.patcher().process (nullptr, 0, outs, 2, 64);
    for (double v : a)
        EXPECT_EQ (v, 0.0);
    EXPECT_EQ (rig.patcher().timing().sampleCounter, 128.0);
}

} // namespace

namespace
{

TEST (TopPatcher, ChildrenRunInMemberOrderWithTheirChannelCounts)
{
    struct Row
    {
        const char* name;
        RNBO::Index ins, inlets, outs, outlets;
    };
    std::vector<Row> expected{
        {"pre-A", 2, 1, 2, 0},     {"p_obj-293", 4, 6, 8, 0}, {"ZUB-bypass", 6, 0, 12, 0},
        {"p_obj-123", 1, 0, 1, 0}, {"ZUB", 6, 0, 6, 0},       {"p_obj-73", 2, 0, 2, 0},
        {"mtrx-A", 8, 0, 2, 0},    {"Blur~", 2, 0, 2, 0},     {"Damp~[1]", 2, 1, 2, 0},
        {"Mix~", 5, 0, 2, 0},      {"p_obj-122", 1, 0, 1, 0}, {"p_obj-65", 2, 0, 2, 0},
        {"p_obj-120", 1, 0, 1, 0}, {"OUT", 2, 0, 2, 0},       {"pre-B", 2, 1, 2, 0},
        {"mtrx-B", 8, 0, 2, 0},    {"p_obj-119", 1, 0, 1, 0}, {"Damp~", 2, 1, 2, 0},
        {"p_obj-110", 1, 0, 1, 0}, {"p_obj-47", 2, 0, 2, 0},  {"pre-C", 2, 1, 2, 0},
        {"mtrx-C", 8, 0, 2, 0},    {"p_obj-108", 1, 0, 1, 0}, {"STORE", 0, 0, 0, 3}};
    for (int k = 0; k < 6; ++k)
        expected.push_back ({"p_obj-226", 0, 0, 0, 0});
    for (const char* store : {"s[2]", "s[1]", "s", "p_obj-145", "c"})
        expected.push_back ({store, 0, 0, 0, 0});

    Rig rig;
    rig.prepare (44100, 64);
    std::size_t k = 0;
    for (RNBO::ChildPatcher* child : rig.patcher().children)
    {
        ASSERT_LT (k, expected.size());
        const Row& row = expected[k++];
        EXPECT_STREQ (child->patchName(), row.name);
        EXPECT_EQ (child->getNumInputChannels(), row.ins) << row.name;
        EXPECT_EQ (child->countSignalInlets(), row.inlets) << row.name;
        EXPECT_EQ (child->getNumOutputChannels(), row.outs) << row.name;
        EXPECT_EQ (child->countSignalOutlets(), row.outlets) << row.name;
        EXPECT_TRUE (child->isInitialised()) << row.name;
        EXPECT_EQ (child->getParentPatcher(), &rig.patcher()) << row.name;
        EXPECT_EQ (child->getEngine(), &rig.core.getEngine()) << row.name;
        EXPECT_EQ (child->getParameterOffset(), param::count) << row.name;
        EXPECT_EQ (child->sampleRate(), 44100.0) << row.name;
    }
    EXPECT_EQ (k, expected.size());
}

TEST (TopPatcher, ChildrenAreSetUpAgainOnlyWhenRateSizeOrForceSaySo)
{
    Rig rig;
    auto setups = [&]
    {
        std::vector<std::uint64_t> counts;
        for (RNBO::ChildPatcher* child : rig.patcher().children)
            counts.push_back (child->setupCount());
        return counts;
    };
    rig.prepare (44100, 64);
    const auto first = setups();
    rig.prepare (44100, 64);
    EXPECT_EQ (setups(), first);
    rig.core.prepareToProcess (44100, 64, true);
    for (std::size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ (setups()[k], first[k] + 1) << k;
    rig.prepare (48000, 64);
    for (std::size_t k = 0; k < first.size(); ++k)
        EXPECT_EQ (setups()[k], first[k] + 2) << k;
}

} // namespace
