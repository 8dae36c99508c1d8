#include "TestHostRunner.h"
#include <gtest/gtest.h>

namespace
{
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
        int steps = 0; // enumerated parameters only: the host offers their labels as choices
    };
    const Expected expected[] = {
        {"Sphere", "", "1", "4", "2", 4},
        {"Contour", "", "0", "3", "1", 4},
        {"Decay", "%", "0.0000000", "100.0000000", "50.0000000"},
        {"Style", "", "-50.0000000", "50.0000000", "0.0000000"},
        {"Size", "%", "0.0000000", "100.0000000", "50.0000000"},
        {"Predelay", "ms", "0.0000000", "500.0000000", "0.0000000"},
        {"Amount", "%", "0.0000000", "100.0000000", "100.0000000"},
        {"Azimuth", "&deg;", "-180.0000000", "180.0000000", "0.0000000"},
        {"Elevation", "&deg;", "-90.0000000", "90.0000000", "0.0000000"},
        {"Width", "%", "0.0000000", "100.0000000", "100.0000000"},
        {"Volume", "dB", "-18.0000000", "18.0000000", "0.0000000"},
        {"Mod", "", "OFF", "ON", "ON", 2},
        {"Lowcut", "Hz", "20.0000000", "1000.0000000", "20.0000000"},
        {"Highcut", "Hz", "500.0000000", "20000.0000000", "20000.0000000"},
        {"Mid-freq", "Hz", "100.0000000", "10000.0000000", "2549.9997559"},
        {"Mid-gain", "dB", "-18.0000000", "18.0000000", "0.0000000"},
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
        EXPECT_EQ (p["label"].toString(), e.label) << e.name;
        EXPECT_EQ (p["min"].toString(), e.min) << e.name;
        EXPECT_EQ (p["max"].toString(), e.max) << e.name;
        EXPECT_EQ (p["defaultText"].toString(), e.defaultText) << e.name;
        EXPECT_EQ ((bool)p["discrete"], e.steps > 0) << e.name;
        if (e.steps > 0)
        {
            EXPECT_EQ ((int)p["steps"], e.steps) << e.name;
        }
    }
}
