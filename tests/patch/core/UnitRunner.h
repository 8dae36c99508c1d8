#pragma once

// Runs one unit of the patch on whole signals, the way the top patcher calls it: the inputs as given,
// one output buffer per declared output, in blocks of at most `block` samples.

#include "patch/ChildPatcher.h"

#include <gtest/gtest.h>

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

// For units that run their parts over whole blocks: a fresh unit (prepared for blocks of 256) gives the
// same samples in blocks of 1, 61, 64, 200 and 256, and in blocks of 64 with output k written over input
// k + 1. A block longer than prepared breaks the unit's precondition: it comes out silent.
template <typename Unit>
void expectBlockCutsAndOutputsOverInputsAgree (double rate, const std::vector<Signal>& inputs,
                                               std::size_t outputs)
{
    struct Case
    {
        std::size_t block;
        bool overInputs;
    };
    std::vector<Signal> reference;
    for (const Case c : {Case{64, false}, Case{1, false}, Case{61, false}, Case{200, false}, Case{256, false},
                         Case{64, true}})
    {
        Unit unit;
        prepareUnit (unit, rate, 256);
        std::vector<Signal> out;
        if (!c.overInputs)
            out = runUnit (unit, inputs, outputs, c.block);
        else
        {
            auto in = inputs;
            const std::size_t length = in[0].size();
            for (std::size_t from = 0; from < length; from += c.block)
            {
                std::vector<const double*> ins;
                for (const auto& s : in)
                    ins.push_back (s.data() + from);
                std::vector<double*> outs;
                for (std::size_t k = 0; k < outputs; ++k)
                    outs.push_back (in[k + 1].data() + from);
                unit.process (ins.data(), ins.size(), outs.data(), outs.size(),
                              std::min (c.block, length - from));
            }
            out.assign (in.begin() + 1, in.begin() + 1 + static_cast<std::ptrdiff_t> (outputs));
        }
        if (reference.empty())
        {
            reference = out;
            ASSERT_NE (reference[0], Signal (reference[0].size(), 0.0)) << "the unit stayed silent";
            continue;
        }
        for (std::size_t k = 0; k < outputs; ++k)
            EXPECT_EQ (out[k], reference[k])
                << "blocks of " << c.block << (c.overInputs ? " over the inputs" : "") << ", output "
                << k + 1;
    }
    Unit unit;
    prepareUnit (unit, rate, 64);
    const std::vector<Signal> longer = runUnit (unit, inputs, outputs, 65);
    for (std::size_t k = 0; k < outputs; ++k)
        EXPECT_EQ (std::vector<double> (longer[k].begin(), longer[k].begin() + 65), Signal (65, 0.0))
            << "a block longer than prepared, output " << k + 1;
}

} // namespace RNBO::test
