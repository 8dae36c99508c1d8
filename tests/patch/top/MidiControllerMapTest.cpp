/*
 * Checks how raw MIDI bytes become parameter changes. Each test builds an event, passes it through
 * MidiControllerMap::map by way of mapEvent, and compares the resulting index and value pairs. The
 * cases cover how the data byte is scaled into a parameter's range, controllers that set two
 * parameters, all sixteen control-change channels, and events that must give nothing.
 */
#include "patch/top/MidiControllerMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using namespace RNBO;

namespace
{

// Copies the changes into a vector so that a test can index them and take their size.
std::vector<ControllerChange> mapEvent (std::vector<std::uint8_t> bytes)
{
    const auto changes = MidiControllerMap::map (bytes);
    return {changes.begin(), changes.end()};
}

} // namespace

TEST (MidiControllerMap, ScalesTheDataIntoTheParameter)
{
    struct Case
    {
        std::uint8_t controller;
        std::uint8_t data;
        ParameterIndex index;
        double value;
    };
    // The data byte is multiplied by 0.007874015748 and then taken into the range. For Decay, 64
    // gives 64 × 0.007874015748 × 100 ≈ 50.39, and data 0 and 127 reach a range's two ends, such
    // as -180 for Azimuth and 3 for Contour_Std.
    const Case cases[] = {
        {4, 64, param::Decay, 50.3937007872},
        {8, 127, param::Volume, 17.999999999856}, // the scale is not exactly 1/127
        {6, 0, param::Predelay_Std, 0.0},
        {2, 0, param::Contour_Std, 0.0},
        {2, 127, param::Contour_Std, 3.0},
        {9, 0, param::Azimuth, -180.0},
        {15, 127, param::Mid_gain_Std, 17.999999999856},
    };
    for (const auto& c : cases)
    {
        const auto changes = mapEvent ({0xB0, c.controller, c.data});
        ASSERT_EQ (changes.size(), 1u) << int (c.controller);
        EXPECT_EQ (changes[0].index, c.index);
        EXPECT_DOUBLE_EQ (changes[0].value, c.value) << int (c.controller);
    }
}

TEST (MidiControllerMap, SharedControllersSetBothParametersInBlockOrder)
{
    // Status 0xB5 is channel 6, which the mapping ignores. Bypass comes back first and Size_Std
    // second, at 1 × 0.007874015748 × 100.
    auto changes = mapEvent ({0xB5, 3, 1});
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_EQ (changes[0].index, param::Bypass);
    EXPECT_EQ (changes[0].value, 1.0);
    EXPECT_EQ (changes[1].index, param::Size_Std);
    EXPECT_DOUBLE_EQ (changes[1].value, 0.7874015748);

    // Data 127 on controller 3 puts Size_Std just under 100 because the scale is slightly below
    // 1/127.
    changes = mapEvent ({0xB0, 3, 127});
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_DOUBLE_EQ (changes[1].value, 99.9999999996);

    // Data 127 on controller 1 takes each of its two parameters to its own maximum, 3 for
    // Sphere_Std and 1 for Sphere_Lite.
    changes = mapEvent ({0xBF, 1, 127});
    ASSERT_EQ (changes.size(), 2u);
    EXPECT_EQ (changes[0].index, param::Sphere_Std);
    EXPECT_EQ (changes[0].value, 3.0);
    EXPECT_EQ (changes[1].index, param::Sphere_Lite);
    EXPECT_EQ (changes[1].value, 1.0);
}

TEST (MidiControllerMap, EveryChannelIsAccepted)
{
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        EXPECT_EQ (mapEvent ({static_cast<std::uint8_t> (0xB0 | channel), 11, 100}).size(), 1u)
            << int (channel);
}

TEST (MidiControllerMap, OtherEventsChangeNothing)
{
    // The empty event and the status-only event must be turned away as well as the two-byte one.
    const std::vector<std::vector<std::uint8_t>> ignored = {
        {0xB0, 4}, // too short: never read past the end
        {0xB0},         {},
        {0x90, 4, 64}, // note on
        {0xE0, 4, 64}, // pitch bend
        {0xB0, 0, 64}, // unmapped controllers
        {0xB0, 16, 64}, {0xB0, 127, 64},
    };
    for (const auto& event : ignored)
        EXPECT_TRUE (mapEvent (event).empty()) << event.size();
}
