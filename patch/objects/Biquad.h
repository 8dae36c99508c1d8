#pragma once

#include "patch/objects/Glide.h"
#include "patch/objects/ProcessSpec.h"

#include <array>

namespace RNBO
{

// Five biquad coefficients; b1 and b2 feed back with a minus sign (see Biquad::process).
struct BiquadCoefficients
{
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
};

// Second-order section in direct form I. Coefficients start at 0 (silence) until an owner writes some;
// the history carries over from block to block. Once it has sounded, new coefficients glide there (each
// in a straight line, over Glide's time, stepped every controlStep samples): a jump of a frequency or a
// gain makes no click. Stable second-order sections form a convex set, so every filter on the way is
// stable too. The first coefficients after silence or a reset take effect at once.
//
// Threads: prepare on the preparing thread; everything else on the audio thread. Nothing allocates.
class Biquad
{
public:
    static constexpr int controlStep = Glide::controlStep;

    // Clears the history and takes the rate for the glide; coefficients are left alone (they do not
    // depend on the rate here: the owner designs them).
    void prepare (const ProcessSpec& spec) noexcept
    {
        for (auto& g : glides)
            g.prepare (spec.sampleRate);
        reset();
    }

    // Clears the history and ends a glide on its target.
    void reset() noexcept
    {
        x1 = x2 = y1 = y2 = 0.0;
        for (auto& g : glides)
            g.reset();
        now = coeffs;
    }

    void setCoefficients (const BiquadCoefficients& c) noexcept
    {
        coeffs = c;
        const bool silent = now.a0 == 0.0 && now.a1 == 0.0 && now.a2 == 0.0 && now.b1 == 0.0 && now.b2 == 0.0;
        if (silent)
            for (auto& g : glides)
                g.reset();
        const double fields[5] = {c.a0, c.a1, c.a2, c.b1, c.b2};
        for (std::size_t k = 0; k < glides.size(); ++k)
            glides[k].set (fields[k]);
        if (!gliding())
            now = current();
    }
    // Coefficients in force at once, ending any glide: for an owner that glides the design's inputs
    // itself.
    void jumpTo (const BiquadCoefficients& c) noexcept
    {
        coeffs = c;
        for (auto& g : glides)
            g.reset();
        const double fields[5] = {c.a0, c.a1, c.a2, c.b1, c.b2};
        for (std::size_t k = 0; k < glides.size(); ++k)
            glides[k].set (fields[k]);
        now = c;
    }

    // The coefficients last written (where a glide is heading).
    const BiquadCoefficients& coefficients() const noexcept { return coeffs; }

    // Filters n samples; in and out may be the same buffer.
    void process (const double* in, double* out, int n) noexcept
    {
        int done = 0;
        while (done < n && gliding())
        {
            const int chunk = n - done < controlStep ? n - done : controlStep;
            for (auto& g : glides)
                g.advance (chunk);
            now = current();
            run (in + done, out + done, chunk);
            done += chunk;
        }
        if (done < n)
            run (in + done, out + done, n - done);
        for (auto& g : glides)
            g.start();
    }

private:
    bool gliding() const noexcept
    {
        for (const auto& g : glides)
            if (g.moving())
                return true;
        return false;
    }

    BiquadCoefficients current() const noexcept
    {
        return {glides[0].value(), glides[1].value(), glides[2].value(), glides[3].value(), glides[4].value()};
    }

    // Coefficients are read once per call.
    void run (const double* in, double* out, int n) noexcept
    {
        const BiquadCoefficients c = now;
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

    BiquadCoefficients coeffs; // as written
    BiquadCoefficients now;    // in force
    std::array<Glide, 5> glides;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

} // namespace RNBO
