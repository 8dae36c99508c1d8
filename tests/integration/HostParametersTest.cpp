/*
 * Runs the test host's "info" command on the built bundle and checks each reported parameter, in
 * order, against a table of name, unit label, range ends, default text and, for stepped ones, step
 * count. Every value is compared as the host's text, so a change in how a range or default is
 * formatted fails here just as a change of value does.
 */
#include "TestHostRunner.h"
#include <gtest/gtest.h>

namespace
{
// A failed run is recorded as a non-fatal failure with the host's output, and whatever JSON there
// is still gets returned, so the caller's null check on "parameters" is what stops the test.
juce::var hostInfo()
{
    const auto run = runTestHost ({"info", bundlePath()});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return run.json();
}

} // namespace

TEST (HostParameters, TheHostSeesSeventeenParametersInOrderWithTheirUnitsAndRanges)
{
    struct Expected
    {
        const char *name, *label, *min, *max, *defaultText;
        // A row that leaves steps at its default of 0 expects a continuous parameter, because the
        // check on "discrete" is simply steps > 0.
        int steps = 0; // enumerated parameters only: the host offers their labels as choices
    };
    // Row i is compared with the host's parameter i, so this table's order is the parameter order
    // the host must show.
    const Expected expected[] = {
        {"Sphere", "", "1", "4", "2", 4},
        {"Contour", "", "0", "3", "1", 4},
        {"Decay", "%", "0.0", "100.0", "50.0"},
        {"Style", "", "-50.0", "50.0", "0.0"},
        {"Size", "%", "0.0", "100.0", "50.0"},
        {"Predelay", "ms", "0.0", "500.0", "0.0"},
        {"Amount", "%", "0.0", "100.0", "100.0"},
        {"Azimuth", "\xc2\xb0", "-180.0", "180.0", "0.0"},
        {"Elevation", "\xc2\xb0", "-90.0", "90.0", "0.0"},
        {"Width", "%", "0.0", "100.0", "100.0"},
        {"Volume", "dB", "-18.0", "18.0", "0.0"},
        {"Mod", "", "OFF", "ON", "ON", 2},
        {"Lowcut", "Hz", "20.0", "1000.0", "20.0"},
        {"Highcut", "Hz", "500", "20000", "20000"},
        {"Mid-freq", "Hz", "100", "10000", "2550"},
        {"Mid-gain", "dB", "-18.0", "18.0", "0.0"},
        {"Bypass", "", "0", "1", "0", 2},
    };
    const auto info = hostInfo();
    const auto* parameters = info["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 17); // the host adds no bypass of its own: "Bypass" is it
    for (int i = 0; i < 17; ++i)
    {
        const auto& p = parameters->getReference (i);
        const auto& e = expected[i];
        EXPECT_EQ (p["name"].toString(), e.name) << i;
        // The expected label is decoded as UTF-8, so a label with non-ASCII bytes compares as the
        // same characters the host reports rather than as raw bytes.
        EXPECT_EQ (p["label"].toString(), juce::String::fromUTF8 (e.label)) << e.name;
        EXPECT_EQ (p["min"].toString(), e.min) << e.name;
        EXPECT_EQ (p["max"].toString(), e.max) << e.name;
        EXPECT_EQ (p["defaultText"].toString(), e.defaultText) << e.name;
        // For example, Decay has no steps and must report discrete false, while Mod must report
        // discrete true with exactly 2 steps.
        EXPECT_EQ ((bool)p["discrete"], e.steps > 0) << e.name;
        if (e.steps > 0)
        {
            EXPECT_EQ ((int)p["steps"], e.steps) << e.name;
        }
    }
}
