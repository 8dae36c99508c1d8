/*
 * Maps patch parameter values to and from the host's [0, 1] range using the generated parameter
 * table. Lookups go by index or by name. For stepped parameters the normalised value is snapped to
 * step positions, and for continuous ones it is shaped by the exponent. Lookups that fall outside
 * the table pass the value through unchanged.
 */
#include "patch/top/PatchParameters.h"

#include <algorithm>
#include <cmath>

namespace RNBO
{
namespace
{

// Halves away from zero, as the patch rounds everywhere.
double roundHalfAway (double x) noexcept
{
    return std::round (x);
}

double clamp (double value, double lo, double hi) noexcept
{
    // Lower bound first, then std::min against the upper bound.
    return value < lo ? lo : std::min (hi, value);
}

// Width of one step in normalised units: 1/3 for the four-step parameters (a double that is not
// exactly a third; callers divide by it rather than multiply by 3, which keeps 0.5 -> 2).
double stepWidth (const PatchParameter& p) noexcept
{
    return 1.0 / static_cast<double> (p.steps - 1);
}

// Below this the logarithm of the exponent curve is floored.
constexpr double curveFloor = 1e-10;

} // namespace

const PatchParameter* findPatchParameter (ParameterIndex index) noexcept
{
    // Negative indices and any index from param::count on have no row.
    if (index < 0 || index >= param::count)
        return nullptr;
    return &patchParameters[static_cast<std::size_t> (index)];
}

ParameterIndex patchParameterIndex (std::string_view name) noexcept
{
    // A linear scan, so a repeated name would resolve to its first row.
    const auto it = std::find_if (patchParameters.begin(), patchParameters.end(),
                                  [name] (const PatchParameter& p) { return p.name == name; });
    return it == patchParameters.end() ? INVALID_INDEX
                                       : static_cast<ParameterIndex> (it - patchParameters.begin());
}

ParameterValue constrainParameter (const PatchParameter& p, ParameterValue value) noexcept
{
    const double v = std::min (p.max, std::max (p.min, value));
    // Rounding is of the value itself, not of its step position: with min 0, max 3 and four steps,
    // 1.4 becomes 1 and 1.5 becomes 2.
    return p.steps > 0 ? roundHalfAway (v) : v;
}

ParameterValue toNormalised (const PatchParameter& p, ParameterValue value) noexcept
{
    double n = (clamp (value, p.min, p.max) - p.min) / (p.max - p.min);
    // A one-step switch maps every value above its minimum to 1.
    if (p.steps == 1)
        return n > 0 ? 1.0 : n;
    if (p.steps > 1)
    {
        const double s = stepWidth (p);
        // Snaps to the nearest step position: with four steps, n 0.4 becomes 0.4·3 = 1.2, which
        // rounds to 1 and gives 1/3.
        n = roundHalfAway (n / s) * s;
    }
    if (p.exponent != 1.0 && n != 0.0)
        n = std::exp (std::log (std::max (n, curveFloor)) / p.exponent);
    return n;
}

ParameterValue fromNormalised (const PatchParameter& p, ParameterValue normalised) noexcept
{
    const double n = clamp (normalised, 0.0, 1.0);
    if (p.steps == 1)
        return n > 0 ? 1.0 : n;
    if (p.steps > 1)
    {
        const double s = stepWidth (p);
        // The stepped branch returns before any exponent shaping: with min 0, max 3 and four
        // steps, 0.6 becomes 1.8, which rounds to 2.
        return roundHalfAway (n / s) * s * (p.max - p.min) + p.min;
    }
    if (p.exponent != 1.0)
        return n == 0.0
                   ? p.min
                   : p.min + (p.max - p.min) * std::exp (p.exponent * std::log (std::max (n, curveFloor)));
    return p.min + (p.max - p.min) * n;
}

ParameterValue constrainPatchParameter (ParameterIndex index, ParameterValue value) noexcept
{
    const auto* p = findPatchParameter (index);
    return p != nullptr ? constrainParameter (*p, value) : value;
}

ParameterValue toNormalisedPatchParameter (ParameterIndex index, ParameterValue value) noexcept
{
    const auto* p = findPatchParameter (index);
    return p != nullptr ? toNormalised (*p, value) : value;
}

ParameterValue fromNormalisedPatchParameter (ParameterIndex index, ParameterValue normalised) noexcept
{
    const auto* p = findPatchParameter (index);
    // With no row the argument is clamped to [0, 1], unlike the other two lookups, which pass it
    // through unchanged.
    return p != nullptr ? fromNormalised (*p, normalised) : clamp (normalised, 0.0, 1.0);
}

void fillParameterInfo (ParameterIndex index, ParameterInfo& info)
{
    const auto* p = findPatchParameter (index);
    if (p == nullptr)
        return;
    info.type = ParameterTypeNumber;
    info.ioType = IOTypeUndefined;
    info.min = p->min;
    info.max = p->max;
    info.initialValue = p->initialValue;
    info.exponent = p->exponent;
    info.steps = p->steps;
    info.debug = false;
    info.saveable = true;
    info.transmittable = true;
    info.initialized = true;
    info.visible = true;
    // Set only for rows with texts, so any enumeration the caller left in the record stays.
    if (p->enumValues != nullptr)
        info.enumValues = p->enumValues;
    info.displayName = std::string (p->displayName);
    info.unit = std::string (p->unit);
    info.signalIndex = INVALID_SIGNAL_INDEX;
}

} // namespace RNBO
