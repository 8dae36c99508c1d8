#pragma once

// What the output section's unit tests share: an owning patcher for the units, and test signals.

#include "patch/ChildPatcher.h"

#include <cmath>
#include <random>
#include <vector>

namespace RNBO::test
{

// The patcher that owns units (they join it as they are constructed); start() runs the owner's protocol
// on them as OUT runs it: initialise, set up, allocate, prepare.
struct UnitOwner
{
    ChildPatcher patcher{"OUT", {2, 0, 2}};

    void start (double rate, Index block)
    {
        patcher.initialize();
        patcher.setUp();
        patcher.prepareToProcess (rate, block, true);
    }
};

// A unit as OUT starts it.
template <typename Unit> struct PreparedUnit
{
    UnitOwner owner;
    Unit unit{owner.patcher};

    PreparedUnit (double rate, Index block) { owner.start (rate, block); }
};

inline std::vector<double> sine (double frequency, double rate, std::size_t n, double amplitude = 1.0)
{
    std::vector<double> v (n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin (2.0 * M_PI * frequency * static_cast<double> (i) / rate);
    return v;
}

inline std::vector<double> noise (std::size_t n, unsigned seed, double amplitude = 1.0)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> d (-amplitude, amplitude);
    std::vector<double> v (n);
    for (auto& x : v)
        x = d (gen);
    return v;
}

// Largest magnitude from sample `from` on.
inline double peakFrom (const std::vector<double>& v, std::size_t from)
{
    double p = 0.0;
    for (std::size_t i = from; i < v.size(); ++i)
        p = std::max (p, std::fabs (v[i]));
    return p;
}

// Runs a two-in, two-out unit over whole signals in blocks of `block` samples.
template <typename Unit>
void runStereo (Unit& unit, const std::vector<double>& in0, const std::vector<double>& in1,
                std::vector<double>& out0, std::vector<double>& out1, Index block)
{
    out0.assign (in0.size(), -9.0);
    out1.assign (in1.size(), -9.0);
    for (std::size_t from = 0; from < in0.size(); from += block)
    {
        const Index n = std::min<Index> (block, in0.size() - from);
        const double* ins[2] = {in0.data() + from, in1.data() + from};
        double* outs[2] = {out0.data() + from, out1.data() + from};
        unit.process (ins, outs, n);
    }
}

} // namespace RNBO::test
