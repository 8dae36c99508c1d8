#pragma once

// Runs one unit of the patch on whole signals, the way the top patcher calls it: the inputs as given,
// one output buffer per declared output, in blocks of at most `block` samples.

#include "patch/ChildPatcher.h"

#include <algorithm>
#include <vector>

namespace RNBO::test
{

using Signal = std::vector<double>;

// A patch list as a vector, so that failures print the values.
inline std::vector<double> values (const list& l)
{
    return {l.begin(), l.end()};
}

inline Signal impulse (std::size_t length, std::size_t at = 0, double value = 1.0)
{
    Signal s (length, 0.0);
    s[at] = value;
    return s;
}

// What the top patcher does before the first block: initialise, set up, allocate, prepare.
inline void prepareUnit (ChildPatcher& unit, double rate, Index maxBlock = 64)
{
    unit.initialize();
    unit.setUp();
    unit.allocate();
    unit.prepareToProcess (rate, maxBlock, false);
}

inline std::vector<Signal> runUnit (ChildPatcher& unit, const std::vector<Signal>& inputs,
                                    std::size_t outputs, std::size_t block = 64)
{
    const std::size_t length = inputs.empty() ? 0 : inputs[0].size();
    std::vector<Signal> out (outputs, Signal (length, 0.0));
    for (std::size_t from = 0; from < length; from += block)
    {
        const std::size_t n = std::min (block, length - from);
        std::vector<const double*> in;
        for (const auto& s : inputs)
            in.push_back (s.data() + from);
        std::vector<double*> o;
        for (auto& s : out)
            o.push_back (s.data() + from);
        unit.process (in.data(), in.size(), o.data(), o.size(), n);
    }
    return out;
}

} // namespace RNBO::test
