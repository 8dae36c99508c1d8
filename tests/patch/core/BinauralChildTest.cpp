/*
 * Tests the binaural child patcher and its silent placeholder with six-channel blocks of impulses
 * and seeded noise. ChildRig initialises, sets up and prepares one child, then runs single blocks
 * whose outputs are pre-filled with 7, so any sample the child fails to write shows up.
 * runWithTail appends a silent block so that responses longer than one block are caught. The tests
 * cover the source grouping, mirror symmetry, when a new position list takes effect, which
 * messages change it, tag names, silence when no set exists for the rate, and set loading per
 * rate.
 */
#include "patch/objects/MessageTags.h"
#include "patch/core/BinauralChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

namespace
{

using RNBO::list;

constexpr RNBO::Index block = 256;
constexpr std::size_t channels = 6;
// Twelve values, six pairs, one pair per source, all different from the initial list.
const list voiceList{-40, 10, 35, 0, -100, 20, 120, -10, -170, 45, 5, -60};

using Signals = std::array<std::vector<double>, channels>;

// One child patcher on its own: initialised, its objects set up, prepared at `rate`.
template <typename Child> struct ChildRig
{
    Child child;

    explicit ChildRig (double rate = 44100.0, RNBO::Index blockSize = block)
    {
        // initialize, setUp and prepareToProcess run in this order before process is ever called.
        child.initialize();
        child.setUp();
        child.prepareToProcess (rate, blockSize, false);
    }

    // Runs one block and returns what each output holds after it (they start at 7 each block).
    Signals run (const Signals& in, RNBO::Index n = block)
    {
        Signals out;
        std::array<const double*, channels> ins;
        std::array<double*, channels> outs;
        for (std::size_t j = 0; j < channels; ++j)
        {
            out[j].assign (static_cast<std::size_t> (n), 7.0);
            ins[j] = in[j].data();
            outs[j] = out[j].data();
        }
        child.process (ins.data(), channels, outs.data(), channels, n);
        return out;
    }
};

Signals silence (RNBO::Index n = block)
{
    Signals s;
    for (auto& c : s)
        c.assign (static_cast<std::size_t> (n), 0.0);
    return s;
}

Signals impulseOn (std::size_t input)
{
    Signals s = silence();
    s[input][0] = 1.0;
    return s;
}

Signals noise (unsigned seed)
{
    // A fixed seed makes each noise block the same on every run, so the outputs of separate rigs
    // can be compared exactly.
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-0.5, 0.5);
    Signals s = silence();
    for (auto& c : s)
        for (double& v : c)
            v = uniform (random);
    return s;
}

bool isSilent (const std::vector<double>& c)
{
    // The comparison is exact: any residue, however small, counts as sound.
    return std::all_of (c.begin(), c.end(), [] (double v) { return v == 0.0; });
}

// Runs the signal block, then a silent block, and returns both blocks' outputs joined.
Signals runWithTail (ChildRig<RNBO::BinauralChild>& rig, const Signals& in)
{
    Signals out = rig.run (in);
    // The second block has silent input, so whatever appears in it is only the first block's tail.
    const Signals tail = rig.run (silence());
    for (std::size_t j = 0; j < channels; ++j)
        out[j].insert (out[j].end(), tail[j].begin(), tail[j].end());
    return out;
}

} // namespace

TEST (BinauralPlaceholder, OutputsSixChannelsOfSilence)
{
    ChildRig<RNBO::BinauralPlaceholder> rig;
    for (const auto& c : rig.run (noise (1)))
        EXPECT_TRUE (isSilent (c));
}

TEST (BinauralChild, StartsWithTheSixInitialPositions)
{
    ChildRig<RNBO::BinauralChild> rig;
    const auto& l = rig.child.sourcePositions.contents();
    EXPECT_EQ (std::vector<double> (l.begin(), l.end()),
               (std::vector<double>{-11, -3, 11, -3, -20, 0, 20, 0, -30, 5, 30, 5}));
}

// Sources 1-4 form the first group, 5 and 6 the second, whatever the positions.
TEST (BinauralChild, EachSourceReachesOnlyItsGroupsPair)
{
    for (const bool voices : {false, true})
        for (std::size_t input = 0; input < channels; ++input)
        {
            SCOPED_TRACE (testing::Message()
                          << (voices ? "voice list" : "initial list") << ", input " << input + 1);
            ChildRig<RNBO::BinauralChild> rig;
            if (voices)
                rig.child.sourcePositions.set (voiceList);
            const Signals out = runWithTail (rig, impulseOn (input));
            // Inputs 1 to 4 land on outputs 1 and 2, and inputs 5 and 6 on outputs 3 and 4. For
            // example, input index 4 gives pair 2, so outputs 3 and 4 carry sound while 1, 2, 5
            // and 6 stay silent.
            const std::size_t pair = input < 4 ? 0 : 2;
            for (std::size_t j = 0; j < channels; ++j)
                EXPECT_EQ (isSilent (out[j]), j != pair && j != pair + 1) << "output " << j + 1;
        }
}

// The initial positions are mirror images in pairs: 1 and 2, 3 and 4, 5 and 6.
TEST (BinauralChild, MirroredPositionsGiveExchangedEars)
{
    for (std::size_t input : {0u, 2u, 4u})
    {
        SCOPED_TRACE (input + 1);
        ChildRig<RNBO::BinauralChild> a, b;
        const Signals one = runWithTail (a, impulseOn (input)),
                      other = runWithTail (b, impulseOn (input + 1));
        const std::size_t pair = input < 4 ? 0 : 2;
        EXPECT_EQ (one[pair], other[pair + 1]);
        EXPECT_EQ (one[pair + 1], other[pair]);
        // Without this check, the exchange checks would also pass for two identical ears.
        EXPECT_NE (one[pair], one[pair + 1]);
    }
}

// A list set or sent between blocks renders from the next block on, as if it had been there all along.
TEST (BinauralChild, ANewListTakesEffectAtTheNextBlock)
{
    list thirteen = voiceList;
    // The unpaired thirteenth value must not change the rendering, since this case is compared
    // with the twelve-value reference.
    thirteen.push (75);
    struct Case
    {
        const char* what;
        std::function<void (RNBO::BinauralChild&)> change;
    };
    const Case cases[] = {
        {"set by the voices", [] (auto& c) { c.sourcePositions.set (voiceList); }},
        {"listin message", [] (auto& c)
         { c.onListMessage (RNBO::tags::listin, RNBO::tagHash ("ZUB/message_obj-15"), 0.0, voiceList); }},
        {"thirteen values", [&thirteen] (auto& c) { c.sourcePositions.set (thirteen); }},
    };
    const Signals in = noise (2);
    ChildRig<RNBO::BinauralChild> reference;
    reference.child.sourcePositions.set (voiceList);
    // The reference renders a silent block after setting the list, so its state matches the rigs
    // below, which also run one silent block before their change.
    reference.run (silence());
    const Signals expected = runWithTail (reference, in);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChildRig<RNBO::BinauralChild> rig;
        rig.run (silence());
        // The change comes after a block rendered with the initial list, so equal output shows
        // that no trace of the old positions remains.
        c.change (rig.child);
        EXPECT_EQ (runWithTail (rig, in), expected);
    }
}

TEST (BinauralChild, MessagesToOtherBoxesOrTagsChangeNothing)
{
    ChildRig<RNBO::BinauralChild> rig;
    rig.child.onListMessage (RNBO::tags::listin, RNBO::tagHash ("ZUB/message_obj-16"), 0.0, voiceList);
    rig.child.onListMessage (RNBO::tags::valin, RNBO::tagHash ("ZUB/message_obj-15"), 0.0, voiceList);
    // A wrong box name, a wrong tag and a number with the format tag are each ignored, and the
    // list keeps its twelve initial values.
    rig.child.onNumberMessage (RNBO::tags::format, RNBO::tagHash ("ZUB/message_obj-15"), 0.0, 3.0);
    EXPECT_EQ (rig.child.sourcePositions.contents().size(), 12u);
    EXPECT_EQ (rig.child.sourcePositions.contents()[0], -11.0);

    // A number sent with listin to the right box does replace the list, leaving only that single
    // value.
    rig.child.onNumberMessage (RNBO::tags::listin, RNBO::tagHash ("ZUB/message_obj-15"), 0.0, 3.0);
    EXPECT_EQ (std::vector<double> (rig.child.sourcePositions.contents().begin(),
                                    rig.child.sourcePositions.contents().end()),
               std::vector<double>{3.0});
    // One value is no complete position: no source, silence.
    for (const auto& c : runWithTail (rig, noise (3)))
        EXPECT_TRUE (isSilent (c));
}

TEST (BinauralChild, NamesItsTags)
{
    RNBO::BinauralChild child;
    // The two numeric tags are expected to name listout and listin.
    EXPECT_STREQ (child.tagToName (0x41B39B70), "listout");
    EXPECT_STREQ (child.tagToName (0x56C3E483), "listin");
    EXPECT_STREQ (child.tagToName (RNBO::tagHash ("ZUB/message_obj-15")), "ZUB/message_obj-15");
    // A tag the child does not know gives a null name.
    EXPECT_EQ (child.tagToName (RNBO::tagHash ("valin")), nullptr);
}

// Without a set (no set for the rate) the outputs are silent rather than left with what the buffers held.
// A 1-sample block renders like any other (the engine's own tests).
TEST (BinauralChild, RendersSilenceWhenItCannotRender)
{
    struct Case
    {
        double rate;
        RNBO::Index blockSize;
    };
    // 22050 Hz is a rate with no set; it is tried both with the usual block and with a one-sample
    // block.
    for (const Case c : {Case{22050.0, block}, Case{22050.0, 1}})
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.blockSize);
        ChildRig<RNBO::BinauralChild> rig (c.rate, c.blockSize);
        Signals in = noise (4);
        // The noise is cut to the block size, so process reads only valid samples.
        for (auto& ch : in)
            ch.resize (static_cast<std::size_t> (c.blockSize));
        for (const auto& out : rig.run (in, c.blockSize))
            EXPECT_TRUE (isSilent (out));
    }
}

TEST (BinauralChild, LoadsTheSetOfEachNewRateOnly)
{
    ChildRig<RNBO::BinauralChild> rig (48000.0);
    ASSERT_NE (rig.child.hrirEngine().currentSet(), nullptr);
    EXPECT_EQ (rig.child.hrirEngine().currentSet()->fileSampleRate, 48000);
    // Preparing again at the same rate must not load the set again: the load count stays at one.
    rig.child.prepareToProcess (48000.0, block, true);
    EXPECT_EQ (rig.child.hrirEngine().setLoads(), 1u);
    rig.child.prepareToProcess (96000.0, block, false);
    EXPECT_EQ (rig.child.hrirEngine().currentSet()->fileSampleRate, 96000);
    // After the switch to 96000, cachedSets reports a single set.
    EXPECT_EQ (rig.child.hrirEngine().cachedSets(), 1u);
}
