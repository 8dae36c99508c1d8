#include "plugin/TailLength.h"

#include "plugin/TailTable.inc"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace ZK
{

namespace
{
// Renders with other random seeds land up to about 10 % off the table's, and the interpolation between
// renders falls short by up to about 15 % where the time bends. 30 % more covers both and stays well
// under twice the decay.
constexpr double margin = 1.3;

// Where a value falls on an axis: the lower grid index and the weight of the upper one.
struct AxisPosition
{
    std::size_t index;
    double weight;
};

AxisPosition locate (std::span<const double> axis, double value, bool logarithmic) noexcept
{
    const auto at = [&] (std::size_t i) { return logarithmic ? std::log (axis[i]) : axis[i]; };
    // A value that is not a number (a host's garbled parameter) reads as the axis's top end, so that the
    // host is never told a tail that is not a number.
    value = std::isnan (value) ? axis.back() : std::clamp (value, axis.front(), axis.back());
    const double x = logarithmic ? std::log (value) : value;
    if (axis.size() < 2)
        return {0, 0.0};
    std::size_t i = 0;
    while (i + 2 < axis.size() && x >= at (i + 1))
        ++i;
    return {i, std::clamp ((x - at (i)) / (at (i + 1) - at (i)), 0.0, 1.0)};
}
} // namespace

double tableTailSeconds (const TailSettings& s) noexcept
{
    namespace t = tail_table;
    const auto decay = locate (t::decay, s.decayPercent, false);
    const std::array<AxisPosition, 4> others{
        locate (t::size, s.sizePercent, false), locate (t::style, s.style, false),
        locate (t::highcut, s.highcutHz, true), locate (t::mod, std::round (s.mod), false)};
    const std::array<std::size_t, 4> lengths{t::size.size(), t::style.size(), t::highcut.size(),
                                             t::mod.size()};
    const std::size_t rowLength = lengths[0] * lengths[1] * lengths[2] * lengths[3];

    // Within one Decay row the time moves about in proportion to Size and the others: interpolated
    // straight. Along Decay it grows about exponentially towards the top, where a straight line between
    // rows would fall short: interpolated in its logarithm.
    const auto alongRow = [&] (std::size_t row)
    {
        double sum = 0.0;
        for (unsigned corner = 0; corner < (1u << others.size()); ++corner)
        {
            double weight = 1.0;
            std::size_t flat = 0;
            for (std::size_t a = 0; a < others.size(); ++a)
            {
                const bool upper = (corner >> a) & 1u;
                weight *= upper ? others[a].weight : 1.0 - others[a].weight;
                flat = flat * lengths[a] + std::min (others[a].index + (upper ? 1 : 0), lengths[a] - 1);
            }
            if (weight > 0.0)
                sum += weight * t::seconds[row * rowLength + flat];
        }
        return sum;
    };
    const double lower = alongRow (decay.index);
    const double upper = alongRow (std::min (decay.index + 1, t::decay.size() - 1));
    return std::exp ((1.0 - decay.weight) * std::log (lower) + decay.weight * std::log (upper));
}

double reportedTailSeconds (const TailSettings& s) noexcept
{
    const double predelay = std::isnan (s.predelayMs) ? 0.5 : std::clamp (s.predelayMs, 0.0, 500.0) * 0.001;
    return std::ceil (margin * tableTailSeconds (s) + predelay);
}

} // namespace ZK
