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

    // Filters two channels, each with its own coefficients and history: what process() gives on each,
    // bit for bit. While neither glides, the two recurrences run interleaved in one loop, so each
    // sample's wait on the one before overlaps with the other channel's.
    static void processPair (Biquad& first, const double* in0, double* out0, Biquad& second, const double* in1,
                             double* out1, int n) noexcept
    {
        if (first.gliding() || second.gliding())
        {
            first.process (in0, out0, n);
            second.process (in1, out1, n);
            return;
        }
        const BiquadCoefficients c = first.now, d = second.now;
        double h1 = first.x1, h2 = first.x2, g1 = first.y1, g2 = first.y2;
        double k1 = second.x1, k2 = second.x2, f1 = second.y1, f2 = second.y2;
        for (int i = 0; i < n; ++i)
        {
            const double x = in0[i], u = in1[i];
            const double y = c.a0 * x + c.a1 * h1 + c.a2 * h2 - (c.b1 * g1 + c.b2 * g2);
            const double v = d.a0 * u + d.a1 * k1 + d.a2 * k2 - (d.b1 * f1 + d.b2 * f2);
            h2 = h1;
            h1 = x;
            g2 = g1;
            g1 = y;
            k2 = k1;
            k1 = u;
            f2 = f1;
            f1 = v;
            out0[i] = y;
            out1[i] = v;
        }
        first.x1 = h1;
        first.x2 = h2;
        first.y1 = g1;
        first.y2 = g2;
        second.x1 = k1;
        second.x2 = k2;
        second.y1 = f1;
        second.y2 = f2;
        for (auto* b : {&first, &second})
            for (auto& g : b->glides)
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
