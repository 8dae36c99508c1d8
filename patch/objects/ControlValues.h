#pragma once

#include <cmath>

namespace RNBO
{

// Control objects of the generated patch that hold one value. Each applies its rule and returns what it
// passes on; the owning patcher does the wiring (what a result feeds, as a number or a list).
// Threads: the audio thread, where messages and clock events arrive. Nothing allocates.

// Number box: format 6 keeps doubles, every other format truncates toward zero.
class NumberBox
{
public:
    static constexpr int floatFormat = 6;

    explicit NumberBox (double initial = 0.0, int format = floatFormat) noexcept
        : stored (initial), fmt (format)
    {
    }

    void setRange (double minimum, double maximum) noexcept
    {
        lo = minimum;
        hi = maximum;
        limited = true;
    }

    // "valin": limit, truncate unless float format, limit again; returns the stored value.
    double setValue (double v) noexcept
    {
        v = limit (v);
        if (fmt != floatFormat)
            v = limit (std::trunc (v));
        stored = v;
        return stored;
    }

    // "format": limited to 0 to 6 and truncated; a NaN leaves the format as it was. Outputs nothing.
    void setFormat (double f) noexcept
    {
        if (f != f)
            return;
        fmt = f <= 0.0 ? 0 : (f >= floatFormat ? floatFormat : static_cast<int> (f));
    }

    double value() const noexcept { return stored; }
    int format() const noexcept { return fmt; }

private:
    double limit (double v) const noexcept
    {
        if (!limited)
            return v;
        return v < lo ? lo : (v > hi ? hi : v);
    }

    double stored;
    int fmt;
    double lo = 0.0, hi = 0.0;
    bool limited = false;
};

// Toggle: 0 or 1; "valin" stores 1 for anything not 0 (NaN included), a bang flips.
class Toggle
{
public:
    explicit Toggle (double initial = 0.0) noexcept : stored (initial != 0.0 ? 1.0 : 0.0) {}

    double setValue (double v) noexcept { return stored = v != 0.0 ? 1.0 : 0.0; }
    double flip() noexcept { return stored = stored != 1.0 ? 1.0 : 0.0; }
    double value() const noexcept { return stored; }

private:
    double stored;
};

// Value store: a number is stored and passed on; a bang (or an empty list tail) passes the stored one.
class ValueStore
{
public:
    explicit ValueStore (double initial = 0.0) noexcept : stored (initial) {}

    double set (double v) noexcept { return stored = v; }
    double bang() const noexcept { return stored; }

private:
    double stored;
};

// Operations of the operator objects, chosen at compile time.
struct AddOp
{
    static double apply (double a, double b) noexcept { return a + b; }
};
struct SubtractOp
{
    static double apply (double a, double b) noexcept { return a - b; }
};
struct MultiplyOp
{
    static double apply (double a, double b) noexcept { return a * b; }
};
struct DivideOp
{
    static double apply (double a, double b) noexcept { return b == 0.0 ? 0.0 : a / b; }
};
struct GreaterEqualOp
{
    static double apply (double a, double b) noexcept { return a >= b ? 1.0 : 0.0; }
};
// Remainder with the sign of a (as C's fmod); 0 for a divisor of 0.
struct ModuloOp
{
    static double apply (double a, double b) noexcept
    {
        if (b == 0.0)
            return 0.0;
        if (a == std::trunc (a) && b == std::trunc (b))
            return std::fmod (a, b); // exact for integers of any size
        const double m = std::fabs (b);
        if (a >= m && a < 2.0 * m)
            return a - m;
        if (a > -m && a < m)
            return a;
        if (a > -2.0 * m && a <= -m)
            return a + m;
        const double q = a / m;
        return (q - std::trunc (q)) * m;
    }
};

// Operator with a stored right operand: the right inlet only stores, the left inlet computes.
template <typename Op> class StoredOperator
{
public:
    explicit StoredOperator (double right = 0.0) noexcept : rightOperand (right) {}

    void setRight (double b) noexcept { rightOperand = b; }
    double left (double a) noexcept
    {
        leftOperand = a;
        return Op::apply (a, rightOperand);
    }

    double right() const noexcept { return rightOperand; }
    double lastLeft() const noexcept { return leftOperand; }

private:
    double rightOperand;
    double leftOperand = 0.0;
};

using AddObject = StoredOperator<AddOp>;
using SubtractObject = StoredOperator<SubtractOp>;
using MultiplyObject = StoredOperator<MultiplyOp>;
using DivideObject = StoredOperator<DivideOp>;
using ModuloObject = StoredOperator<ModuloOp>;
using GreaterEqualObject = StoredOperator<GreaterEqualOp>;

// Scale object: maps the input range onto the output range, with an optional power curve. Power 1 is a
// straight line that does not clamp.
struct ScaleObject
{
    double inLow = 0.0, inHigh = 1.0, outLow = 0.0, outHigh = 1.0, power = 1.0;

    double map (double x) const noexcept
    {
        const double range = inHigh - inLow;
        double g = range == 0.0 ? 0.0 : (x - inLow) / range;
        if (power != 1.0)
            g = g > 0.0 ? finiteOr (std::pow (g, power), 0.0) : -finiteOr (std::pow (-g, power), 0.0);
        return (outHigh - outLow) * g + outLow;
    }

private:
    static double finiteOr (double v, double fallback) noexcept
    {
        return std::isfinite (v) && std::fabs (v) < 0x1p1023 ? v : fallback;
    }
};

} // namespace RNBO
