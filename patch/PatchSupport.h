#pragma once

#include <cmath>
#include <cstdint>

// Small free functions the patch code relies on exactly: time offsets and stepped parameters go
// through the rounding, every delay line's length through the power-of-two rule. Any thread.
namespace RNBO
{

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3); NaN stays NaN. Decided on the
// difference ceil(x) - x, the patch's own rule, so that timing agrees with it to the last bit: just below
// 0.5 that difference rounds to exactly 0.5 and the value rounds up.
inline double roundHalfAwayFromZero (double x) noexcept
{
    if (x >= 0.0)
    {
        const double c = std::ceil (x);
        return c - x > 0.5 ? c - 1.0 : c;
    }
    const double c = std::ceil (-x);
    return -(c + x > 0.5 ? c - 1.0 : c);
}

inline constexpr double twoPi = 6.283185307179586;

// Decibels to a linear gain, as the patch computes it everywhere (bit for bit).
inline double dbToGain (double dB) noexcept
{
    return std::pow (10.0, dB * 0.05);
}

// Smallest power of two not below n for 1 <= n <= 2^63; 0 gives 0, larger n wrap to 0.
constexpr std::uint64_t nextPowerOfTwo (std::uint64_t n) noexcept
{
    std::uint64_t v = n - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    v |= v >> 32;
    return v + 1;
}

// Prints the text and a line feed on standard output (a null text prints an empty line).
// Does I/O: never from the audio thread.
void consolePrint (const char* text);

} // namespace RNBO
