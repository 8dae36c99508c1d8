#pragma once

// A stereo pair run through one patcher of the output section in blocks, as its parent runs it.

#include "patch/ChildPatcher.h"

#include <algorithm>
#include <random>
#include <vector>

namespace RNBO::test
{

struct StereoRun
{
    std::vector<double> in0, in1, out0, out1;

    // n samples of uniform noise from -amplitude to amplitude on each input.
    void noise (std::size_t n, unsigned seed, double amplitude = 1.0)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<double> d (-amplitude, amplitude);
        in0.resize (n);
        in1.resize (n);
        for (std::size_t i = 0; i < n; ++i)
        {
            in0[i] = d (gen);
            in1[i] = d (gen);
        }
    }

    // The outputs start as 1 so that a block the patcher leaves unwritten shows.
    void through (ChildPatcher& patcher, std::size_t block = 64)
    {
        out0.assign (in0.size(), 1.0);
        out1.assign (in0.size(), 1.0);
        for (std::size_t from = 0; from < in0.size(); from += block)
        {
            const auto n = std::min (block, in0.size() - from);
            const double* in[2] = {in0.data() + from, in1.data() + from};
            double* out[2] = {out0.data() + from, out1.data() + from};
            patcher.process (in, 2, out, 2, static_cast<Index> (n));
        }
    }
};

} // namespace RNBO::test
