#pragma once

#include "patch/objects/ProcessSpec.h"

namespace RNBO
{

// Five biquad coefficients; b1 and b2 feed back with a minus sign (see Biquad::process).
struct BiquadCoefficients
{
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
};

// Second-order section in direct form I. Coefficients start at 0 (silence) until an owner writes some;
// the history carries over from block to block.
//
// Threads: prepare on the preparing thread; everything else on the audio thread. Nothing allocates.
class Biquad
{
public:
    // Clears the history; coefficients are left alone (they do not depend on the rate here: the owner
    // designs them).
    void prepare (const ProcessSpec&) noexcept { reset(); }

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    void setCoefficients (const BiquadCoefficients& c) noexcept { coeffs = c; }
    const BiquadCoefficients& coefficients() const noexcept { return coeffs; }

    // Filters n samples; in and out may be the same buffer. Coefficients are read once per block.
    void process (const double* in, double* out, int n) noexcept
    {
        const BiquadCoefficients c = coeffs;
        double h1 = x1, h2 = x2, g1 = y1, g2 = y2;
        for (int i = 0; i < n; ++i)
        {
            const double x = in[i];
            const double y = c.a0 * x + c.a1 * h1 + c.a2 * h2 - (c.b1 * g1 + c.b2 * g2);
            h2 = h1;
            h1 = x;
            g2 = g1;
            g1 = y;
            out[i] = y;
        }
        x1 = h1;
        x2 = h2;
        y1 = g1;
        y2 = g2;
    }

private:
    BiquadCoefficients coeffs;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

} // namespace RNBO
