/*
 * Tests the patch parameter table and the free functions over it. These cover normalising to and
 * from 0..1, constraining to a range and to whole steps, lookup by index and by name, filling a
 * ParameterInfo record, and the preset load order. Most tests feed in known values and expect
 * exact results. One test reads the committed patcher description and checks the C++ table against
 * it row by row.
 */
#include "patch/top/PatchParameters.h"
#include "patch/top/PatcherData.h"
#include "patch/top/PresetLoadOrder.h"
#include "tests/patch/top/PresetFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace RNBO;

namespace
{

enum class Op
{
    toNorm,
    fromNorm,
    constrain
};

struct Vector
{
    Op op;
    ParameterIndex index;
    double argument;
    double expected;
};

// The NAN after the switch is returned only for an Op outside the three cases, and it fails
// EXPECT_DOUBLE_EQ against any expected number.
double apply (const Vector& v)
{
    switch (v.op)
    {
    case Op::toNorm:
        return toNormalisedPatchParameter (v.index, v.argument);
    case Op::fromNorm:
        return fromNormalisedPatchParameter (v.index, v.argument);
    case Op::constrain:
        return constrainPatchParameter (v.index, v.argument);
    }
    return NAN;
}

} // namespace

TEST (PatchParameters, NormalisationAndConstrainVectors)
{
    // Indexes 0, 2 and 27 are stepped, so fromNorm lands on a whole step and constrain rounds to
    // one, while index 4 is continuous and keeps 12.7. Several rows invert one another, such as
    // index 6 between 125 and 0.5.
    const std::vector<Vector> vectors = {
        {Op::toNorm, 6, 125, 0.5},                                   // square root of 0.25
        {Op::fromNorm, 6, 0.5, 125},      {Op::fromNorm, 13, 0, 20}, // exponent curve at 0 gives the minimum
        {Op::toNorm, 13, 10, 0},                                     // below the range clamps to the minimum
        {Op::fromNorm, 0, 0.5, 2},                                   // 0.5 / s = 1.5 rounds up
        {Op::fromNorm, 2, 0.16, 0},       {Op::fromNorm, 0, 1, 3},
        {Op::fromNorm, 2, 0.5 - 1e-9, 1}, {Op::toNorm, 27, 0.2, 1}, // one-step switch: anything above 0 is on
        {Op::fromNorm, 27, 0.0001, 1},    {Op::fromNorm, 27, 0, 0},
        {Op::constrain, 27, 0.4, 0},      {Op::constrain, 27, 0.5, 1},
        {Op::constrain, 0, 2.5, 3}, // halves round away from zero
        {Op::constrain, 0, -1, 0},        {Op::constrain, 8, -200, -180},
        {Op::constrain, 4, 12.7, 12.7}, // continuous parameters are not rounded
        {Op::fromNorm, 11, 1.7, 18},    // the argument is clamped first
        {Op::fromNorm, 11, -3, -18},      {Op::fromNorm, 8, 0.25, -90},
        {Op::toNorm, 1, 0.6, 1},          {Op::toNorm, 12, 0.4, 0},
        {Op::toNorm, 14, 20000, 1},       {Op::toNorm, 6, 1e-9, 1e-5}, // floor of the exponent curve
        {Op::fromNorm, 15, 1, 10000},
    };
    for (const auto& v : vectors)
        EXPECT_DOUBLE_EQ (apply (v), v.expected)
            << "op " << static_cast<int> (v.op) << " index " << v.index << " argument " << v.argument;
}

// A four-step parameter divides 0..1 into thirds. Contour_Std at 1.4 gives 1/3, the normalised
// value of step 1, and EXPECT_NEAR allows for the division's rounding, while the top step is
// exactly 1.
TEST (PatchParameters, FourStepNormalisedValuesAreThirds)
{
    EXPECT_NEAR (toNormalisedPatchParameter (param::Sphere_Std, 2), 2.0 / 3.0, 1e-15);
    EXPECT_NEAR (toNormalisedPatchParameter (param::Contour_Std, 1.4), 1.0 / 3.0, 1e-15);
    EXPECT_EQ (toNormalisedPatchParameter (param::Contour_Std, 3), 1.0);
}

TEST (PatchParameters, ValuesOnTheGridSurviveTheRoundTrip)
{
    for (const auto& p : patchParameters)
    {
        // A stepped parameter is tried at `steps` evenly spaced points and a continuous one at 41.
        // With a single point only the minimum is tried, because the divisor is held at 1.
        const int points = p.steps > 0 ? p.steps : 41;
        for (int k = 0; k < points; ++k)
        {
            // Each point is constrained first, so the round trip starts from a value the parameter
            // can hold.
            const double value =
                constrainParameter (p, p.min + (p.max - p.min) * k / std::max (1, points - 1));
            const double back = fromNormalised (p, toNormalised (p, value));
            // The tolerance scales with the value's size once that size passes 1.
            EXPECT_NEAR (back, value, 1e-9 * std::max (1.0, std::abs (value))) << p.name << " at " << value;
        }
    }
}

// Index 28 is one past the table and -1 is below it. For these, constrain and toNorm return their
// argument, fromNorm still clamps 1.5 to 1, and fillParameterInfo writes nothing.
TEST (PatchParameters, IndexesOutsideTheTableBelongToNoParameter)
{
    EXPECT_EQ (findPatchParameter (28), nullptr);
    EXPECT_EQ (findPatchParameter (-1), nullptr);
    EXPECT_EQ (constrainPatchParameter (28, 1234.5), 1234.5);
    EXPECT_EQ (toNormalisedPatchParameter (28, 1234.5), 1234.5);
    EXPECT_EQ (fromNormalisedPatchParameter (28, 1.5), 1.0);

    // Seeding min with -7 lets the check see that the record was left alone.
    ParameterInfo info;
    info.min = -7;
    fillParameterInfo (28, info);
    EXPECT_EQ (info.min, -7);
}

// Names must match exactly, case included. The table's own spelling D-countour_debug is found,
// while D-contour_debug and decay both give INVALID_INDEX.
TEST (PatchParameters, NamesMapToIndexesExactly)
{
    EXPECT_EQ (param::count, 28);
    EXPECT_EQ (patchParameterIndex ("D-countour_debug"), param::D_countour_debug);
    EXPECT_EQ (patchParameterIndex ("Mid-freq_Std"), 15);
    EXPECT_EQ (patchParameterIndex ("D-contour_debug"), INVALID_INDEX);
    EXPECT_EQ (patchParameterIndex ("decay"), INVALID_INDEX);
}

TEST (PatchParameters, InfoRecordCarriesTheTableTexts)
{
    ParameterInfo lowcut;
    fillParameterInfo (param::Lowcut_Std, lowcut);
    EXPECT_EQ (lowcut.displayName, "\"Low cut\"");
    EXPECT_EQ (lowcut.unit, "Hz");
    EXPECT_EQ (lowcut.exponent, 2);
    EXPECT_EQ (lowcut.initialValue, 20);
    EXPECT_EQ (lowcut.signalIndex, INVALID_SIGNAL_INDEX);

    ParameterInfo azimuth;
    fillParameterInfo (param::Azimuth, azimuth);
    EXPECT_EQ (azimuth.unit, "&deg;");
    EXPECT_EQ (azimuth.displayName, "Orientation");

    ParameterInfo zub;
    fillParameterInfo (param::D_ZUB_A_debug, zub);
    // An enumerated row passes its texts in order, and its debug flag is false even though the
    // name ends in _debug.
    ASSERT_NE (zub.enumValues, nullptr);
    EXPECT_STREQ (zub.enumValues[0], "off");
    EXPECT_STREQ (zub.enumValues[1], "ON");
    EXPECT_FALSE (zub.debug);

    // Bypass has no enumeration: the caller's pointer stays.
    const char* const mine[] = {"x"};
    ParameterInfo bypass;
    bypass.enumValues = mine;
    fillParameterInfo (param::Bypass, bypass);
    EXPECT_EQ (bypass.enumValues, mine);
    EXPECT_EQ (bypass.steps, 1);
}

// The C++ table is generated from the description; every field must come through the generator intact.
TEST (PatchParameters, TableAgreesWithTheDescription)
{
    // Records are matched to table rows by position, so both must list the parameters in the same
    // order.
    const auto description = parsePatcherDescription (twvtest::readPresetFile (patcherDescriptionFile));
    const auto& records = description["parameters"];
    ASSERT_EQ (records.size(), patchParameters.size());
    for (std::size_t i = 0; i < patchParameters.size(); ++i)
    {
        const auto& p = patchParameters[i];
        const auto& r = records[i];
        SCOPED_TRACE (r["name"].get<std::string>());
        EXPECT_EQ (p.name, r["name"].get<std::string>());
        EXPECT_EQ (p.displayName, r["displayName"].get<std::string>());
        EXPECT_EQ (p.unit, r["unit"].get<std::string>());
        EXPECT_EQ (p.min, r["minimum"].get<double>());
        EXPECT_EQ (p.max, r["maximum"].get<double>());
        EXPECT_EQ (p.initialValue, r["initialValue"].get<double>());
        EXPECT_EQ (p.exponent, r["exponent"].get<double>());
        EXPECT_EQ (p.steps, r["steps"].get<int>());
        const auto& texts = r["enumValues"];
        // A row has enumeration texts exactly when its record's list is non-empty. ASSERT_EQ stops
        // the row before a null pointer is indexed.
        ASSERT_EQ (p.enumValues != nullptr, !texts.empty());
        for (std::size_t k = 0; k < texts.size(); ++k)
            EXPECT_EQ (std::string (p.enumValues[k]), texts[k].get<std::string>());
    }
}

// The check that stops the build on a load order with an entry left out (its slot stays 0), doubled or
// out of range.
TEST (PatchParameters, TheLoadOrderCheckRefusesAMissingDoubledOrUnknownEntry)
{
    // Returns a copy of the load order with one slot overwritten, so each case breaks one thing in
    // a list that otherwise passes.
    const auto withSlot = [] (std::size_t k, ParameterIndex index)
    {
        auto order = presetLoadOrder;
        order[k] = index;
        return order;
    };
    EXPECT_TRUE (namesEveryParameterOnce (presetLoadOrder));
    EXPECT_FALSE (namesEveryParameterOnce (withSlot (param::count - 1, 0)));   // left out
    EXPECT_FALSE (namesEveryParameterOnce (withSlot (0, presetLoadOrder[1]))); // doubled
    EXPECT_FALSE (namesEveryParameterOnce (withSlot (3, param::count)));       // unknown
    EXPECT_FALSE (namesEveryParameterOnce (withSlot (3, -1)));                 // unknown
}

TEST (PatchParameters, PresetLoadOrderVisitsEveryParameterOnceGateFirst)
{
    // ASSERT_NE on the lookup rejects an index outside the table before it is used to index seen.
    std::vector<int> seen (param::count, 0);
    for (const auto index : presetLoadOrder)
    {
        ASSERT_NE (findPatchParameter (index), nullptr);
        ++seen[static_cast<std::size_t> (index)];
    }
    EXPECT_EQ (seen, std::vector<int> (param::count, 1));
    EXPECT_EQ (presetLoadOrder.front(), param::D_Sphere_debug);
    EXPECT_EQ (presetLoadOrder.back(), param::Amount);
}
