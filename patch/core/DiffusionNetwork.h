#pragma once

#include "patch/core/RecirculatingNetwork.h"

namespace RNBO
{

// The roles of the lines in the two diffusion networks of the reverb core. Lines are numbered in their
// table order: 0 = delay_1, 1 = delay_2, 2 = delay_3, 3 = delay_4, 4 = delay_6.
struct DiffusionLayout
{
    const char* name;
    std::size_t inputLine;  // first all-pass
    double inputMs;         // per unit of s (size up to 0.5, halved)
    std::size_t outputLine; // holds o3, read back as o4
    double outputMs;        // per unit of q (size up to 0.2, tenth)
    double secondMs;        // second all-pass on delay_6, per unit of q
};

inline constexpr DiffusionLayout diffusionLayoutL{"gen_03", 0, 3.05, 1, 106.28, 89.24};
inline constexpr DiffusionLayout diffusionLayoutR{"gen_04", 1, 2.26, 0, 125.0, 80.0};

// One short diffusion network of the reverb core (diffusionNetL on the damped left input, diffusionNetR on the right):
// an all-pass, a noise-modulated and damped tap pair, a second all-pass and a delayed copy of its output.
//
// Threads: as RecirculatingNetwork.
template <const DiffusionLayout& Layout> class DiffusionNetwork : public NetworkLines<5>
{
public:
    static constexpr double lineSize = 38400.0;
    static constexpr std::size_t lineCount = 5;

    struct Signals
    {
        const double* x;
        const double* size;
        const double* cutoff; // Hz; the damping corner is cut-off / 1.5
        const double* depth;
        const double* level; // input gain
    };

    DiffusionNetwork()
        : NetworkLines<5> (Layout.name, {1, 2, 3, 4, 6}, {lineSize, lineSize, lineSize, lineSize, lineSize})
    {
    }

    void clear() noexcept
    {
        noise.reset();
        damping.reset();
    }

    // Zeros in the lines and the damping state, as after a prepare; the noise source runs on. Never
    // allocates.
    void silence() noexcept
    {
        resetLines();
        damping.reset();
    }

    // The lines sized in line order (may allocate), then the noise seed.
    void setup()
    {
        prepareLines();
        noise.seedAtSetup();
    }

    // What moves by itself while the owner rests (the lines and the damping stand).
    auto noiseSources() noexcept { return std::tie (noise); }

    TWV_WIDE_CLONES void process (const Signals& in, double* const* out, int n, double sampleRate) noexcept
    {
        auto all = cursors();
        DelayLine::Cursor& inputLine = all[Layout.inputLine];
        DelayLine::Cursor& outputLine = all[Layout.outputLine];
        DelayLine::Cursor& delay3 = all[2];
        DelayLine::Cursor& delay4 = all[3];
        DelayLine::Cursor& delay6 = all[4];
        const double T = sampleRate * 0.001;
        for (int i = 0; i < n; ++i)
        {
            const double size = in.size[i];
            const double s = (size > 0.5 ? 0.5 : (size > 0.0 ? size : 0.0)) * 0.5;
            const double q = (size > 0.2 ? 0.2 : (size > 0.0 ? size : 0.0)) / 10.0;
            const double a = inputLine.read (s * Layout.inputMs * T);
            const double p = 0.7 * a + in.x[i] * in.level[i];
            const double o1 = a - 0.7 * p;
            const double o4 = outputLine.read (q * Layout.outputMs * T);
            const double t = (3.0 * noise.process() * in.depth[i] + 141.7 * s) / 20.0 * T;
            const double c = delay3.read (t);
            const double d = delay4.read (t);
            const double o2 = d + 0.1 * o1 + 0.5 * c;
            const double z = damping.process (o2, in.cutoff[i] / 1.5, sampleRate);
            const double e = delay6.read (q * Layout.secondMs * T);
            const double w = 0.5 * e + z;
            const double o3 = e - 0.5 * w;

            inputLine.write (p);
            delay6.write (w);
            delay4.write (o1);
            delay3.write (o2);
            outputLine.write (o3);
            endSample (all, out, i, o1, o2, o3, o4);
        }
    }

private:
    SmoothedNoise noise{slowNoiseRadius};
    LoopDamping damping;
};

using DiffusionNetworkL = DiffusionNetwork<diffusionLayoutL>;
using DiffusionNetworkR = DiffusionNetwork<diffusionLayoutR>;

} // namespace RNBO
