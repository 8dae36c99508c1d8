#include "patch/store/ListTables.h"
#include "patch/top/rnbomatic.h"
#include "platform/rnbo/RNBO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

using RNBO::CoreObject;
using RNBO::list;
using RNBO::tagHash;
using RNBO::TopPatcher;
namespace param = RNBO::param;

std::vector<double> values (const list& l)
{
    return {l.begin(), l.end()};
}

// The constant list of box k of the store at `path`, as the table source gives it.
std::vector<double> tableBox (const char* path, std::size_t k)
{
    const auto* table = RNBO::findStoreTable (path);
    if (table == nullptr)
        return {};
    const auto span = table->boxes[k].span();
    return {span.begin(), span.end()};
}

std::vector<double> concat (std::initializer_list<std::vector<double>> parts)
{
    std::vector<double> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

// The real top patcher on a core object, started (start-up events and parameter re-sends delivered).
struct Rig
{
    CoreObject core{RNBO::makeTopPatcher};
    static constexpr RNBO::Index block = 64;

    explicit Rig (double rate = 48000.0)
    {
        core.prepareToProcess (rate, block);
        run (1);
    }

    TopPatcher& p() { return static_cast<TopPatcher&> (core.getPatcher()); }

    void run (int blocks)
    {
        std::vector<double> in (block, 0.0);
        std::vector<std::vector<double>> out (4, std::vector<double> (block));
        const double* ins[2] = {in.data(), in.data()};
        double* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
        for (int b = 0; b < blocks; ++b)
            core.process (ins, 2, outs, 4, block);
    }

    // The four outputs over the input on both channels, block by block.
    std::vector<std::vector<double>> render (const std::vector<double>& input)
    {
        std::vector<std::vector<double>> out (4, std::vector<double> (input.size()));
        for (std::size_t at = 0; at < input.size(); at += block)
        {
            const auto n = std::min<std::size_t> (block, input.size() - at);
            const double* ins[2] = {input.data() + at, input.data() + at};
            double* outs[4] = {out[0].data() + at, out[1].data() + at, out[2].data() + at,
                               out[3].data() + at};
            core.process (ins, 2, outs, 4, static_cast<RNBO::Index> (n));
        }
        return out;
    }

    void set (RNBO::ParameterIndex index, double value)
    {
        core.setParameterValue (index, value, core.getCurrentTime());
        run (1);
    }
    void number (const char* tag, const char* object, double v)
    {
        core.sendMessage (tagHash (tag), tagHash (object), v, core.getCurrentTime());
        run (1);
    }
    void listMessage (const char* tag, const char* object, const list& l)
    {
        core.sendMessage (tagHash (tag), tagHash (object), l, core.getCurrentTime());
        run (1);
    }
    void bang (const char* tag, const char* object)
    {
        core.sendBangMessage (tagHash (tag), tagHash (object), core.getCurrentTime());
        run (1);
    }
};

// A top patcher initialised without an engine: nothing has been selected or sent yet.
struct Bare
{
    TopPatcher p;
    Bare() { p.initialize(); }
    void bang (const char* object) { p.onBangMessage (tagHash ("listin"), tagHash (object), 0.0); }
};

using Outputs = std::vector<std::vector<double>>;

// The four outputs of a started rig over 4096 samples of noise (both inputs alike) after `change`.
Outputs renderAfter (double rate, const std::function<void (Rig&)>& change)
{
    Rig rig (rate);
    if (change)
        change (rig);
    std::mt19937 gen (17);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<double> input (4096);
    for (auto& x : input)
        x = d (gen);
    return rig.render (input);
}

// A settings list into OUT as STORE sends it, then one block.
std::function<void (Rig&)> limiterList (const list& l)
{
    return [=] (Rig& rig)
    {
        rig.p().out.receiveLimiterSettings (l);
        rig.run (1);
    };
}

TEST (TopRouting, NamesComeFromTheTopLevelThenFromTheChildren)
{
    Bare b;
    for (const char* name : {"startupbang", "valin", "meter~_obj-245", "loadmess_obj-15", "number_obj-266",
                             "STORE/number_obj-19", "s/message_obj-10", "c/message_obj-9",
                             "STORE/s/message_obj-38", "STORE/t[4]/message_obj-9"})
        EXPECT_STREQ (b.p.tagToName (tagHash (name)), name);
    EXPECT_STREQ (b.p.tagToName (0), "");
    EXPECT_STREQ (b.p.tagToName (tagHash ("number_obj-999")), "");
}

TEST (TopRouting, EachNumberBoxLimitsAndTruncatesByItsOwnRule)
{
    // Boxes whose onward chain is harmless here: out-of-range values in both directions.
    struct Case
    {
        const char* box;
        int format;
        double high, low; // what +1000.7 and -1000.7 become
    };
    const Case cases[] = {
        {"number_obj-266", 0, 1000.0, -1000.0}, {"number_obj-70", 0, 1000.0, -1000.0},
        {"number_obj-72", 6, 1000.7, -1000.7},  {"number_obj-74", 6, 1000.7, -1000.7},
        {"number_obj-22", 6, 100.0, 0.0},       {"number_obj-6", 6, 180.0, -180.0},
        {"number_obj-5", 6, 90.0, -90.0},       {"number_obj-230", 6, 200.0, 0.0},
    };
    Rig rig;
    auto& p = rig.p();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.box);
        EXPECT_EQ (p.numberBoxFormat (c.box), c.format);
        rig.number ("valin", c.box, 1000.7);
        EXPECT_EQ (p.numberBoxValue (c.box), c.high);
        rig.number ("valin", c.box, -1000.7);
        EXPECT_EQ (p.numberBoxValue (c.box), c.low);
    }
    EXPECT_EQ (p.numberBoxFormat ("number_obj-999"), -1);
}

TEST (TopRouting, FormatIsClampedAndDecidesWhatTheContourBoxPassesOn)
{
    Rig rig;
    auto& p = rig.p();
    EXPECT_EQ (p.numberBoxFormat ("number_obj-166"), 0);
    rig.number ("format", "number_obj-166", 9);
    EXPECT_EQ (p.numberBoxFormat ("number_obj-166"), 6);
    rig.number ("format", "number_obj-166", -1);
    EXPECT_EQ (p.numberBoxFormat ("number_obj-166"), 0);

    // Format 0: 2.7 selects box 2 of STORE's c, whose outlet sets EXT.
    rig.number ("valin", "number_obj-166", 2.7);
    EXPECT_EQ (p.numberBoxValue ("number_obj-166"), 2.0);
    EXPECT_EQ (values (p.out.EXT.settings()), tableBox ("STORE/c", 2));

    // Format 6: 0 selects box 0; 2.7 then matches no box and sends nothing.
    rig.number ("format", "number_obj-166", 6);
    rig.number ("valin", "number_obj-166", 0);
    ASSERT_NE (tableBox ("STORE/c", 0), tableBox ("STORE/c", 2));
    EXPECT_EQ (values (p.out.EXT.settings()), tableBox ("STORE/c", 0));
    rig.number ("valin", "number_obj-166", 2.7);
    EXPECT_EQ (p.numberBoxValue ("number_obj-166"), 2.7);
    EXPECT_EQ (values (p.out.EXT.settings()), tableBox ("STORE/c", 0));
}

TEST (TopRouting, ValinOnTheGateControlOnlyKeepsTheTruncatedValue)
{
    Rig rig;
    auto& p = rig.p();
    const double sphere = p.numberBoxValue ("number_obj-18");
    rig.number ("valin", "number_obj-266", 3.9);
    EXPECT_EQ (p.numberBoxValue ("number_obj-266"), 3.0);
    EXPECT_EQ (p.numberBoxValue ("number_obj-18"), sphere);
}

// A list into the bypass ramp's box sets the ramp time for the next toggle: with 5 ms the main pair is the
// (undelayed) dry input bit for bit from sample 240 at 48 kHz on, and not yet at sample 239.
TEST (TopRouting, ListinSetsTheBypassRampTime)
{
    Rig rig;
    auto& p = rig.p();
    EXPECT_EQ (values (p.messageBoxList ("message_obj-211")), std::vector<double>{30.0});
    rig.core.sendMessage (RNBO::dryDelayTag, 0, 0.0);
    rig.listMessage ("listin", "message_obj-211", list{5.0, 10.0});
    rig.core.setParameterValue (param::Bypass, 1.0, rig.core.getCurrentTime());
    std::vector<double> input (1024);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin (0.1 * static_cast<double> (i)) + 0.25;
    const auto out = rig.render (input);
    EXPECT_NE (out[0][239], input[239]);
    EXPECT_EQ (std::vector<double> (out[0].begin() + 240, out[0].end()),
               std::vector<double> (input.begin() + 240, input.end()));
    rig.number ("listin", "message_obj-89", 7.0);
    EXPECT_EQ (values (p.messageBoxList ("message_obj-89")), std::vector<double>{7.0});
}

TEST (TopRouting, VersionMessagesSetTheAddersOperands)
{
    Rig rig;
    auto& p = rig.p();
    rig.listMessage ("version", "", list{4.0});
    EXPECT_EQ (p.versionReceiver.received, 5.0);
    // A number replaces only the left operand: the sum shows the one-element list kept the right at 1.
    rig.number ("version", "", 0.0);
    EXPECT_EQ (p.versionReceiver.received, 1.0);
    rig.listMessage ("version", "", list{2.0, 7.0});
    EXPECT_EQ (p.versionReceiver.received, 9.0);
    rig.number ("version", "", 1.0);
    EXPECT_EQ (p.versionReceiver.received, 8.0);
    p.versionReceiver.received = 0.0;
    rig.bang ("version", "");
    EXPECT_EQ (p.versionReceiver.received, 8.0);
}

TEST (TopRouting, StartupBangRunsTheStartupObjectItNames)
{
    Rig rig;
    auto& p = rig.p();
    p.reverbCore.crossFeedL.settings.fill (5.0);
    rig.bang ("startupbang", "loadmess_obj-97");
    for (const double s : p.reverbCore.crossFeedL.settings)
        EXPECT_EQ (s, 1.0);
    rig.number ("valin", "number_obj-143", 1234.0);
    rig.bang ("startupbang", "loadmess_obj-111");
    EXPECT_EQ (p.out.toneSection.filter (RNBO::ToneSection::midStage).frequency(), 800.0);
}

// Every part sends on its own; the joined list is always s[2] ++ s[1] ++ s, parts not yet arrived empty.
TEST (TopRouting, TheJoinSendsEachPartWithTheOthersInFixedOrder)
{
    Bare b;
    const auto s = tableBox ("s", 0), s1 = tableBox ("s[1]", 0), s2 = tableBox ("s[2]", 0);
    auto expectVoices = [&] (const std::vector<double>& expected)
    {
        for (const auto& voice : b.p.positions.voices)
            EXPECT_EQ (values (voice.lastList()), expected);
    };
    b.bang ("s/message_obj-38");
    expectVoices (s);
    b.bang ("s[2]/message_obj-38");
    expectVoices (concat ({s2, s}));
    b.bang ("s[1]/message_obj-38");
    expectVoices (concat ({s2, s1, s}));
    EXPECT_EQ (b.p.positions.voices[0].lastList().size(), 12u);

    // An empty box sends nothing: the voices keep the last list.
    b.bang ("c/message_obj-38");
    b.bang ("s/message_obj-10");
    expectVoices (concat ({s2, s1, s}));
}

TEST (TopRouting, ATopLevelStoreFilledByMessageSendsToItsJoinPart)
{
    Bare b;
    // With s[1]'s part in the join, the voices' list shows which part s filled: the last one.
    b.bang ("s[1]/message_obj-38");
    const auto expected = concat ({tableBox ("s[1]", 0), {10.0, 0.0, -10.0, 0.0}});
    b.p.onListMessage (tagHash ("listin"), tagHash ("s/message_obj-10"), 0.0, list{10.0, 0.0, -10.0, 0.0});
    b.bang ("s/message_obj-10");
    EXPECT_EQ (values (b.p.positions.voices[0].lastList()), expected);
    // STORE's s has the same box name under its own path: the top-level s is not touched.
    b.p.onListMessage (tagHash ("listin"), tagHash ("STORE/s/message_obj-10"), 0.0, list{1.0});
    b.bang ("s/message_obj-10");
    EXPECT_EQ (values (b.p.positions.voices[0].lastList()), expected);
}

TEST (TopRouting, ASecondInitializeEmptiesTheTopLevelStoreC)
{
    Bare b;
    b.p.onListMessage (tagHash ("listin"), tagHash ("c/message_obj-10"), 0.0, list{10.0, 0.0, -10.0, 0.0});
    ASSERT_EQ (values (b.p.c.box (4)), (std::vector<double>{10.0, 0.0, -10.0, 0.0}));
    b.p.initialize();
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_TRUE (b.p.c.box (k).empty()) << "box " << k;
    // The stores with tables are written again as at the first initialize.
    EXPECT_EQ (values (b.p.positions.s0.box (0)), tableBox ("s", 0));
}

TEST (TopRouting, SphereSelectionReachesVoicesAndEqualiserBandsFromTheTables)
{
    Rig rig;
    auto& p = rig.p();
    // Start-up: Sphere_Std 1 through the gate that D-Sphere_debug 0 opened (the gate test shows which).
    EXPECT_EQ (p.numberBoxValue ("number_obj-18"), 1.0);
    const auto& bands = p.out.EQ.bands;
    EXPECT_EQ (values (bands[0].outputSideList), (std::vector<double>{2, 2, 6, 7500, 0, 1, 6, 7500, 11, 1}));
    EXPECT_EQ (values (bands[1].outputSideList), (std::vector<double>{2, 2, 4, 500, -5, 1.5, 4, 500, 0, 1}));
    EXPECT_EQ (values (bands[2].inputSideList), (std::vector<double>{2, 2, 5, 150, 0, 1, 5, 150, 5, 1}));
    // Every band sees every list and takes only its own: both routers of a band keep the same rest.
    for (const auto& band : bands)
        EXPECT_EQ (values (band.inputSideList), values (band.outputSideList));

    for (std::size_t x = 0; x < 4; ++x)
    {
        rig.set (param::Sphere_Std, static_cast<double> (x));
        EXPECT_EQ (p.numberBoxValue ("number_obj-18"), static_cast<double> (x));
        EXPECT_EQ (values (bands[0].outputSideList), tableBox ("STORE/s[4]", x)) << x;
        EXPECT_EQ (values (bands[1].outputSideList), tableBox ("STORE/s[5]", x)) << x;
        EXPECT_EQ (values (bands[2].outputSideList), tableBox ("STORE/s[6]", x)) << x;
        const auto joined = concat ({tableBox ("s[2]", x), tableBox ("s[1]", x), tableBox ("s", x)});
        for (const auto& voice : p.positions.voices)
            EXPECT_EQ (values (voice.lastList()), joined) << x;
        EXPECT_EQ (values (p.delayUnitA.lastList()), tableBox ("STORE/s[9]", x)) << x;
        EXPECT_EQ (p.preA.settings()[0], tableBox ("STORE/s[3]", x)[0]) << x;
    }
    // The matrix stores reach the three gain matrices through STORE's groupers.
    for (const RNBO::GainMatrix* m :
         std::initializer_list<const RNBO::GainMatrix*>{&p.mtrxA, &p.mtrxB, &p.mtrxC})
    {
        double sum = 0.0;
        for (const double g : m->cellGains.target)
            sum += g;
        EXPECT_GT (sum, 0.0) << m->patchName();
    }

    // Box 4 is empty everywhere: nothing is sent and the join keeps its parts.
    const auto before = values (p.positions.voices[0].lastList());
    const auto bandBefore = values (bands[0].outputSideList);
    rig.number ("valin", "number_obj-18", 4);
    EXPECT_EQ (p.numberBoxValue ("number_obj-18"), 4.0);
    EXPECT_EQ (values (p.positions.voices[0].lastList()), before);
    EXPECT_EQ (values (bands[0].outputSideList), bandBefore);
}

// The selection is seen by what reaches the equaliser bands and the voices: row x of their tables.
TEST (TopRouting, TheSphereGatePassesOnlyTheEditionThatDSphereSelects)
{
    Rig rig;
    auto& p = rig.p();
    const auto sent = [&] {
        return concat ({values (p.out.EQ.bands[0].outputSideList), values (p.positions.voices[0].lastList())});
    };
    const auto row = [] (std::size_t x)
    {
        return concat (
            {tableBox ("STORE/s[4]", x), tableBox ("s[2]", x), tableBox ("s[1]", x), tableBox ("s", x)});
    };
    ASSERT_NE (row (0), row (2));
    ASSERT_NE (row (2), row (3));
    rig.set (param::Sphere_Std, 2.5); // stored as 3
    EXPECT_EQ (sent(), row (3));
    rig.set (param::Sphere_Lite, 1.0); // looked up as 2, stops at the gate
    EXPECT_EQ (sent(), row (3));
    rig.set (param::D_Sphere_debug, 1.0);
    EXPECT_EQ (sent(), row (2));
    rig.set (param::Sphere_Std, 0.0);
    EXPECT_EQ (sent(), row (2));
    rig.set (param::D_Sphere_debug, 0.0);
    EXPECT_EQ (sent(), row (0));
}

TEST (TopRouting, ContourSetterSetsExtFromStoresC)
{
    Rig rig;
    auto& p = rig.p();
    EXPECT_EQ (values (p.out.EXT.settings()), tableBox ("STORE/c", 1)); // Contour_Std 1 at start-up
    rig.set (param::Contour_Std, 3.0);
    EXPECT_EQ (values (p.out.EXT.settings()), tableBox ("STORE/c", 3));
}

// Level in dB at f Hz of OUT's input biquads (b1 and b2 feed back with a minus sign).
double inputFilterLevelDb (const TopPatcher& p, double f, double rate)
{
    const auto c = p.out.inputCoefficients();
    const auto z1 = std::polar (1.0, -2.0 * 3.141592653589793 * f / rate);
    const auto h = (c.a0 + c.a1 * z1 + c.a2 * z1 * z1) / (1.0 + c.b1 * z1 + c.b2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

// Style reaches the tilt designer through STORE: 55 (1 - s) lies outside p_obj-74's bounds (-100 to 0)
// except at Style 50, so the default Style 0 takes the value path (a = 27.5 + 24.4) and Style 50 the
// scale path (a = 24.4). The levels are -3 - 0.057 a - 0.12 a (low) and -3 - 0.057 a + 0.12 a - 6 (high).
TEST (TopRouting, StyleTiltsTheOutputSectionsInputFilter)
{
    Rig rig (48000.0);
    auto& p = rig.p();
    EXPECT_NEAR (inputFilterLevelDb (p, 0.0, 48000.0), -3.0 - 2.9583 - 6.228, 1e-9);
    EXPECT_NEAR (inputFilterLevelDb (p, 24000.0, 48000.0), -3.0 - 2.9583 + 6.228 - 6.0, 1e-9);
    rig.set (param::Style_Std, 50.0);
    EXPECT_NEAR (inputFilterLevelDb (p, 0.0, 48000.0), -7.3188, 1e-9);
    EXPECT_NEAR (inputFilterLevelDb (p, 24000.0, 48000.0), -7.4628, 1e-9);
}

// STORE's start-up values, reached through the real top patcher: the t stores' selection, Mod and Style
// from the parameter re-sends, the limiter settings and fixed gains from STORE's own start-up events.
TEST (TopRouting, StoreStartsUpThroughTheTopPatcher)
{
    Rig rig (48000.0);
    rig.run (40); // 2560 samples: the 50 ms ramps have ended
    auto& p = rig.p();
    EXPECT_EQ (p.store.powerExponent(), 1.3);
    EXPECT_NEAR (p.store.ramp (0).value(), 50.6324281, 1e-7);
    EXPECT_EQ (p.store.ramp (1).value(), 0.575);
    EXPECT_NEAR (p.store.ramp (2).value(), 4760.94638, 1e-5);
    EXPECT_NEAR (p.out.styleGains[0], 1.678804, 1e-6);
    EXPECT_EQ (p.out.styleGains[1], p.out.styleGains[0]);
    EXPECT_EQ (p.out.fixedGains[0], 3.758374);
    EXPECT_EQ (p.out.fixedGains[1], 3.758374);
    // The delay units start with their echo on (toggle and mute off), the scaled-sum networks at 1.
    for (const RNBO::DelayUnit* unit :
         std::initializer_list<const RNBO::DelayUnit*>{&p.delayUnitA, &p.delayUnitB, &p.delayUnitC})
    {
        EXPECT_EQ (unit->crosstalkToggle.value(), 0.0);
        EXPECT_EQ (unit->network.muted, 0);
    }
    EXPECT_EQ (p.reverbCore.crossFeedR.settings[3], 1.0);

    // Style_Std -50 with Mod on: the ramps end on the chains' range limits exactly.
    rig.set (param::Style_Std, -50.0);
    rig.run (40);
    EXPECT_EQ (p.store.ramp (0).value(), 75.0);
    EXPECT_EQ (p.store.ramp (1).value(), 1.0);
    EXPECT_EQ (p.store.ramp (2).value(), 800.0);
}

// STORE's start-up limiter list {0, 0, 5, 0, 5, 1500, 1, 2} is in force in LIM (mode 2: through lim):
// sending it again renders the same, the same list in mode 1 (lim left out) does not.
TEST (TopRouting, StoresStartUpLimiterListIsInForce)
{
    const auto started = renderAfter (44100.0, [] (Rig& rig) { rig.run (1); });
    EXPECT_NE (started[0], std::vector<double> (4096, 0.0));
    EXPECT_EQ (renderAfter (44100.0, limiterList ({0, 0, 5, 0, 5, 1500, 1, 2})), started);
    EXPECT_NE (renderAfter (44100.0, limiterList ({0, 0, 5, 0, 5, 1500, 1, 1})), started);
}

// The limiter's coefficients follow a rate change without a new settings list.
TEST (TopRouting, ARateChangeReappliesTheLimiterSettings)
{
    Rig rig (44100.0);
    auto& p = rig.p();
    const double samplesAt44 = p.out.LIM.lim.settings.samplesA;
    ASSERT_GT (samplesAt44, 0.0);
    rig.core.prepareToProcess (88200.0, Rig::block);
    EXPECT_DOUBLE_EQ (p.out.LIM.lim.settings.samplesA, 2.0 * samplesAt44);
}

// STORE's limiter list box reaches LIM: filled and banged, it renders what the same list sent to OUT
// renders, for a full list and then a short one; the short one's last value 0 silences the main pair.
TEST (TopRouting, StoresLimiterListReachesLim)
{
    const list full{-1, -6, 10, -3, 5, 1500, 1, 2}, shortList{6, 0};
    const auto throughStore = [] (const list& l)
    {
        return [=] (Rig& rig)
        {
            rig.listMessage ("listin", "STORE/message_obj-207", l);
            rig.bang ("listin", "STORE/message_obj-207");
        };
    };
    const auto toOut = [] (const list& l)
    {
        return [=] (Rig& rig)
        {
            rig.run (1);
            limiterList (l) (rig);
        };
    };
    const auto both = [] (const std::function<void (Rig&)>& a, const std::function<void (Rig&)>& b)
    {
        return [=] (Rig& rig)
        {
            a (rig);
            b (rig);
        };
    };
    const auto started = renderAfter (44100.0, [] (Rig& rig) { rig.run (2); });
    const auto fullThroughStore = renderAfter (44100.0, throughStore (full));
    EXPECT_NE (fullThroughStore, started);
    EXPECT_EQ (fullThroughStore, renderAfter (44100.0, toOut (full)));
    const auto silenced = renderAfter (44100.0, both (throughStore (full), throughStore (shortList)));
    EXPECT_EQ (silenced, renderAfter (44100.0, both (toOut (full), toOut (shortList))));
    EXPECT_EQ (silenced[0], std::vector<double> (4096, 0.0));
    EXPECT_EQ (silenced[1], std::vector<double> (4096, 0.0));
    EXPECT_NE (silenced[2], std::vector<double> (4096, 0.0)); // the early pair does not pass LIM
}

// A patcher moved from 44.1 to 96 kHz holds the tone, equaliser and limiter values of one that started
// at 96 kHz: coefficients and the look-ahead follow the rate.
TEST (TopRouting, ARateChangeMovesToneEqualiserAndLimiterToTheNewRate)
{
    Rig moved (44100.0), fresh (96000.0);
    // Each band's list twice, so that its filter types are in force.
    const RNBO::list bandLists[] = {{3, 2, 2, 4, 1000, 6, 0.7, 6, 5000, -3, 1},
                                    {2, 2, 1, 5, 200, 4, 0.8, 1, 80, 0, 0.7},
                                    {1, 2, 1, 0, 12000, 0, 0.7, 4, 3000, -6, 2}};
    for (auto* rig : {&moved, &fresh})
        for (int twice = 0; twice < 2; ++twice)
            for (const auto& l : bandLists)
                rig->p().sendListToEqBands (l);
    const auto& tone = moved.p().out.toneSection;
    const double lowcutAt44 = tone.stageCoefficients (0, RNBO::ToneSection::lowcutStage).a0;
    EXPECT_DOUBLE_EQ (lowcutAt44, 0.9979667418545386);
    moved.core.prepareToProcess (96000.0, Rig::block);

    for (auto stage :
         {RNBO::ToneSection::lowcutStage, RNBO::ToneSection::highcutStage, RNBO::ToneSection::midStage})
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& a = tone.stageCoefficients (channel, stage);
            const auto& b = fresh.p().out.toneSection.stageCoefficients (channel, stage);
            EXPECT_EQ (a.a0, b.a0) << stage;
            EXPECT_EQ (a.a2, b.a2) << stage;
            EXPECT_EQ (a.b1, b.b1) << stage;
        }
    EXPECT_NE (tone.stageCoefficients (0, RNBO::ToneSection::lowcutStage).a0, lowcutAt44);

    for (std::size_t band = 0; band < 3; ++band)
        for (std::size_t k = 0; k < 2; ++k)
        {
            const auto& a = moved.p().out.EQ.bands[band].biquads[k].coefficients();
            const auto& b = fresh.p().out.EQ.bands[band].biquads[k].coefficients();
            EXPECT_EQ (a.a0, b.a0) << band << k;
            EXPECT_EQ (a.a1, b.a1) << band << k;
            EXPECT_EQ (a.b2, b.b2) << band << k;
            EXPECT_NE (a.a1, 0.0) << band << k; // a real filter, not the pass-through
        }

    const auto& lim = moved.p().out.LIM.lim.settings;
    EXPECT_EQ (lim.lookahead, 480.0);
    EXPECT_EQ (lim.lookahead, fresh.p().out.LIM.lim.settings.lookahead);
    EXPECT_EQ (lim.envelope[0].coefficientA, fresh.p().out.LIM.lim.settings.envelope[0].coefficientA);
    EXPECT_EQ (moved.p().out.LIM.lim.line (0).capacity(), 9600u);
}

} // namespace
