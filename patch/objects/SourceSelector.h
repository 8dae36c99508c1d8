#pragma once

namespace RNBO
{

// The generated three-way selector: a value from 1 to below 2 picks the first source, from 2 to below 3
// the second, anything else (NaN included) silence. Threads: any; nothing allocates.
inline const double* selectSource (double v, const double* first, const double* second,
                                   const double* silence) noexcept
{
    if (v >= 1.0 && v < 2.0)
        return first;
    if (v >= 2.0 && v < 3.0)
        return second;
    return silence;
}

} // namespace RNBO
