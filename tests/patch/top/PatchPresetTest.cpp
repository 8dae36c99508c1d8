/*
 * Runs the real top patcher inside an RNBO CoreObject and checks presets through the runtime:
 * saving to JSON, loading from JSON, and the order in which a load fires parameter events. The
 * PatchPreset fixture prepares the patcher, runs one block, then drains and clears the recorded
 * events, so each test sees only what its own loads cause. load drains again after every preset. A
 * last test drives the DryWetMix child alone through its five inputs.
 */
#include "patch/top/PatchParameters.h"
#include "patch/top/rnbomatic.h"
#include "platform/rnbo/RNBO.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace
{

using RNBO::CoreObject;
using RNBO::TopPatcher;
namespace param = RNBO::param;

// Keeps the index of each parameter event in the order the events arrive.
struct ParameterRecorder : RNBO::EventHandler
{
    std::vector<RNBO::ParameterIndex> order;
    void parameterEventArrived (const RNBO::ParameterEvent& e) override { order.push_back (e.getIndex()); }
};

// A started top patcher whose parameter notices are recorded from the moment a test asks.
struct PatchPreset : testing::Test
{
    CoreObject core{RNBO::makeTopPatcher};
    ParameterRecorder recorder;
    // The asynchronous interface hands events to the recorder only when drainEvents is called.
    RNBO::ParameterEventInterfaceUniquePtr side =
        core.openParameterInterface (RNBO::ParameterEventInterface::Asynchronous, &recorder);

    // One block at 44.1 kHz runs the start-up. Its events are then drained and thrown away so that
    // they do not mix with a test's own.
    PatchPreset()
    {
        core.prepareToProcess (44100, 64);
        run();
        side->drainEvents();
        recorder.order.clear();
    }
    void run()
    {
        // Silent buffers of 64 samples for the two inputs and four outputs that the top patcher is
        // processed with here.
        std::vector<double> in (64, 0.0), out[4];
        for (auto& o : out)
            o.assign (64, 0.0);
        const double* ins[2] = {in.data(), in.data()};
        double* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
        core.process (ins, 2, outs, 4, 64);
    }
    TopPatcher& patcher() { return static_cast<TopPatcher&> (core.getPatcher()); }
    nlohmann::json saved() { return RNBO::patcherStateToJSON (*core.savePresetState()); }
    // Parses the JSON text into patcher state and loads it. The drain that follows brings the
    // recorder up to date with the setters the load ran.
    void load (const char* json)
    {
        core.loadPresetState (RNBO::presetToPatcherState (std::string (json)));
        side->drainEvents();
    }
    std::vector<std::string> loadedNames()
    {
        std::vector<std::string> names;
        for (auto index : recorder.order)
            names.emplace_back (patcher().getParameterName (index));
        return names;
    }
    double value (RNBO::ParameterIndex index) { return patcher().getParameterValue (index); }
};

TEST_F (PatchPreset, ASavedPresetHoldsEveryParameterAndEveryChildState)
{
    // A fresh save holds each parameter as an object with a single value key at its initial value.
    // It also holds two more top-level keys, __presetid and __sps, and the latter has one entry
    // for each of the thirty children listed below.
    const auto preset = saved();
    EXPECT_EQ (preset["__presetid"], "rnbo");
    int parameters = 0;
    for (const auto& p : RNBO::patchParameters)
    {
        const std::string name (p.name);
        ASSERT_TRUE (preset.contains (name)) << name;
        ASSERT_EQ (preset[name].size(), 1u) << name;
        EXPECT_EQ (preset[name]["value"].get<double>(), p.initialValue) << name;
        ++parameters;
    }
    EXPECT_EQ (parameters, 28);
    EXPECT_EQ (preset.size(), 28u + 2u);

    const std::vector<std::string> children{
        "pre-A",     "p_obj-293", "ZUB-bypass", "p_obj-123", "ZUB",       "p_obj-73", "mtrx-A",    "Blur~",
        "Damp~[1]",  "Mix~",      "p_obj-122",  "p_obj-65",  "p_obj-120", "OUT",      "pre-B",     "mtrx-B",
        "p_obj-119", "Damp~",     "p_obj-110",  "p_obj-47",  "pre-C",     "mtrx-C",   "p_obj-108", "STORE",
        "p_obj-226", "s[2]",      "s[1]",       "s",         "p_obj-145", "c"};
    const auto& sps = preset["__sps"];
    EXPECT_EQ (sps.size(), 30u);
    for (const auto& child : children)
        EXPECT_TRUE (sps.contains (child)) << child;
    // p_obj-226 is saved as an array of six entries, while Mix~ is a single object.
    ASSERT_TRUE (sps["p_obj-226"].is_array());
    EXPECT_EQ (sps["p_obj-226"].size(), 6u);
    EXPECT_TRUE (sps["Mix~"].is_object());
}

TEST_F (PatchPreset, LoadingRunsTheSettersInLoadOrderWithTheSphereSwitchFirstAndAmountLast)
{
    // Every value differs from the current one, so every setter notifies.
    auto preset = saved();
    // Each value goes to the range end it is not already at, which makes every setter notify.
    for (const auto& p : RNBO::patchParameters)
    {
        auto& v = preset[std::string (p.name)]["value"];
        v = v.get<double>() == p.max ? p.min : p.max;
    }
    load (preset.dump().c_str());
    const std::vector<std::string> expected{
        "D-Sphere_debug",    "Bypass",        "Azimuth",          "Lowcut_Std",
        "Highcut_Std",       "Mid-freq_Std",  "Elevation",        "Mid-gain_Std",
        "D-room1to2_debug",  "D-ZUB-C_debug", "D-ZUB-B_debug",    "D-ZUB-A_debug",
        "D-room2_debug",     "D-room1_debug", "Volume",           "Width",
        "D-Crosstalk_debug", "D-ZUB_debug",   "D-countour_debug", "Predelay_Std",
        "Sphere_Std",        "Sphere_Lite",   "Mod_Std",          "Size_Std",
        "Contour_Std",       "Decay",         "Style_Std",        "Amount"};
    // The expected names follow the load order, not the table order.
    EXPECT_EQ (loadedNames(), expected);
}

TEST_F (PatchPreset, SaveLoadSaveGivesTheSamePreset)
{
    // -45.5 and 12.25 are exact in binary, so the JSON round trip can be compared with plain
    // equality.
    load (R"({"Azimuth": {"value": -45.5}, "Decay": {"value": 12.25}, "Mod_Std": {"value": 0}})");
    const auto first = saved();
    load (first.dump().c_str());
    EXPECT_EQ (saved(), first);
    EXPECT_EQ (first["Azimuth"]["value"], -45.5);
}

TEST_F (PatchPreset, MissingEmptyAndOutOfRangeEntries)
{
    // A Volume entry with no value key leaves Volume at 0. Out-of-range values are clamped to the
    // range's end, 24 to 18 and 200 to 180.
    load (R"({"Volume": {}})");
    EXPECT_EQ (value (param::Volume), 0.0);
    load (R"({"Volume": {"value": 24}, "Azimuth": {"value": 200}})");
    EXPECT_EQ (value (param::Volume), 18.0);
    EXPECT_EQ (value (param::Azimuth), 180.0);
    EXPECT_EQ (value (param::Decay), 50.0); // not named: unchanged
}

// A non-number "value" counts as absent; the rest of the preset loads whole and nothing throws.
TEST_F (PatchPreset, AnEntryWithoutANumberIsSkippedAndTheRestLoads)
{
    // D-Sphere_debug gets something other than an object with a numeric value in each case: a
    // string, an array, an object, a wrong key, or a bare number.
    const char* cases[] = {
        R"({"D-Sphere_debug": {"value": "x"}, "Decay": {"value": 20}, "Amount": {"value": 30}})",
        R"({"D-Sphere_debug": {"value": [1, 2]}, "Decay": {"value": 20}, "Amount": {"value": 30}})",
        R"({"D-Sphere_debug": {"value": {"a": 1}}, "Decay": {"value": 20}, "Amount": {"value": 30}})",
        R"({"D-Sphere_debug": {"other": 1}, "Decay": {"value": 20}, "Amount": {"value": 30}})",
        R"({"D-Sphere_debug": 1, "Decay": {"value": 20}, "Amount": {"value": 30}})",
    };
    for (const char* json : cases)
    {
        // A known state is loaded first, with D-Sphere_debug at 0, Decay at 50 and Amount at 100.
        // The checks can then show the bad entry left D-Sphere_debug at 0 while the other two
        // still changed.
        load (R"({"Decay": {"value": 50}, "Amount": {"value": 100}, "D-Sphere_debug": {"value": 0}})");
        EXPECT_NO_THROW (load (json)) << json;
        EXPECT_EQ (value (param::D_Sphere_debug), 0.0) << json;
        EXPECT_EQ (value (param::Decay), 20.0) << json;
        EXPECT_EQ (value (param::Amount), 30.0) << json;
    }
}

TEST_F (PatchPreset, AFactoryStylePresetChangesOnlyWhatItNames)
{
    load (R"({"Amount": {"value": 40}, "Volume": {"value": -6}})");
    load (R"({"Azimuth": {"value": 90.0}, "Bypass": {"value": 0.0}, "Width": {"value": 50.0}})");
    EXPECT_EQ (value (param::Amount), 40.0);
    EXPECT_EQ (value (param::Volume), -6.0);
    EXPECT_EQ (value (param::Azimuth), 90.0);
    EXPECT_EQ (value (param::Width), 50.0);
}

// Mix~: the equal-power crossfade of the dry pair (inputs 1, 2) with the wet pair (3, 4).
TEST (MixChild, EqualPowerCrossfadeWithTheControlLimitedToZeroToOne)
{
    struct Case
    {
        double control, dryGain, wetGain;
    };
    // The gains are the cosine and sine of the control times pi/2, so 0.5 gives 0.7071 to both
    // pairs. 1.2 acts as 1 and -0.5 acts as 0.
    const Case cases[] = {
        {0.0, 1.0, 0.0},
        {1.0, 6.123233995736766e-17, 1.0},
        {0.5, 0.7071067811865476, 0.7071067811865476},
        {1.2, 6.123233995736766e-17, 1.0},
        {-0.5, 1.0, 0.0},
    };
    for (const auto& c : cases)
    {
        RNBO::DryWetMix mix;
        mix.initialize();
        mix.prepareToProcess (48000, 4, false);
        const double dryL[4] = {1, 2, 3, 4}, dryR[4] = {-1, -2, -3, -4}, wetL[4] = {10, 20, 30, 40},
                     wetR[4] = {-10, -20, -30, -40};
        // The control is the fifth signal input and is held constant over the block.
        const double control[4] = {c.control, c.control, c.control, c.control};
        double outL[4] = {}, outR[4] = {};
        const double* ins[5] = {dryL, dryR, wetL, wetR, control};
        double* outs[2] = {outL, outR};
        mix.process (ins, 5, outs, 2, 4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (outL[i], c.dryGain * dryL[i] + c.wetGain * wetL[i], 1e-12) << c.control;
            EXPECT_NEAR (outR[i], c.dryGain * dryR[i] + c.wetGain * wetR[i], 1e-12) << c.control;
        }
    }
}

} // namespace
