#pragma once

#include "patch/WideClones.h"
#include "patch/core/NetworkLines.h"
#include "patch/objects/LoopDamping.h"
#include "patch/objects/SmoothedNoise.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <tuple>

namespace RNBO
{

// The constants that tell the two recirculating networks of the reverb core apart: delay times in ms
// per unit of size (the modulated taps add noise x depth ms).
struct RecirculatingLayout
{
    const char* name;
    double delay2Ms;    // first all-pass
    double modulatedMs; // tap pair on delay_3 and delay_4
    double delay6Ms;    // second all-pass
    double delay9Ms;    // output tap, fed back through delay_1
};

inline constexpr RecirculatingLayout recirculatingLayoutL{"gen_01", 22.58, 149.6, 60.48, 125.0};
inline constexpr RecirculatingLayout recirculatingLayoutR{"gen_02", 30.51, 141.7, 89.24, 106.28};

// Noise radii shared by both kinds of network (about 0.88 Hz and 4.4 Hz at 44100 Hz).
inline const double slowNoiseRadius = 0.882497 * std::exp (0.124875);
inline const double fastNoiseRadius = 0.882497 * std::exp (0.124375);

// One recirculating delay network of the reverb core (recirculatingNetL left, recirculatingNetR right): an all-pass, a
// noise-modulated tap pair, loop damping, the decay gain, a second all-pass and a modulated output tap
// that re-enters the network half a millisecond later, limited to -1 to 1 so the loop stays bounded.
//
// Threads: setup, prepareLines and clear on the preparing thread (setup seeds from the shared random
// state and may allocate); resetLines, silence and process on the audio thread, allocation-free.
template <const RecirculatingLayout& Layout> class RecirculatingNetwork : public NetworkLines<6>
{
public:
    // Line sizes in samples, the same at every rate: delay_1, _2, _3, _4, _6, _9.
    static constexpr std::array<double, 6> lineSizes{96.0, 38400.0, 76800.0, 76800.0, 38400.0, 76800.0};

    struct Signals
    {
        const double* x;
        const double* side; // added before the damping
        const double* size;
        const double* decay;
        const double* cutoff; // Hz
        const double* depth;  // ms per unit of noise
    };

    RecirculatingNetwork() : NetworkLines<6> (Layout.name, {1, 2, 3, 4, 6, 9}, lineSizes) {}

    // The owner's initialise: filter and noise states to 0, not set up.
    void clear() noexcept
    {
        noise1.reset();
        noise2.reset();
        damping.reset();
    }

    // Zeros in the lines and the damping state, as after a prepare; the noise sources run on. Never
    // allocates.
    void silence() noexcept
    {
        resetLines();
        damping.reset();
    }

    // The lines sized in line order (may allocate), then the two noise seeds.
    void setup()
    {
        prepareLines();
        noise1.seedAtSetup();
        noise2.seedAtSetup();
    }

    // What moves by itself while the owner rests (the lines and the damping stand).
    auto noiseSources() noexcept { return std::tie (noise1, noise2); }

    TWV_WIDE_CLONES void process (const Signals& in, double* const* out, int n, double sampleRate) noexcept
    {
        auto all = cursors();
        auto& [delay1, delay2, delay3, delay4, delay6, delay9] = all;
        const double T = sampleRate * 0.001;
        for (int i = 0; i < n; ++i)
        {
            const double size = in.size[i];
            const double depth = in.depth[i];
            const double a = delay1.read (0.5 * T);
            const double b = delay2.read (size * Layout.delay2Ms * T);
            const double v = a + in.x[i] + 0.7 * b;
            const double o1 = b - 0.7 * v;
            const double t = (noise1.process() * depth + size * Layout.modulatedMs) * T;
            const double c = delay3.read (t);
            const double d = delay4.read (t);
            const double o2 = d + 0.1 * o1 + 0.1 * c;
            const double g = damping.process (o2 + in.side[i], in.cutoff[i], sampleRate) * in.decay[i];
            const double e = delay6.read (size * Layout.delay6Ms * T);
            const double w = 0.5 * e + g;
            const double o3 = e - 0.5 * w;
            const double o4 = delay9.read ((noise2.process() * depth + size * Layout.delay9Ms) * T);

            delay1.write (o4 > 1.0 ? 1.0 : (o4 < -1.0 ? -1.0 : o4));
            delay9.write (o3);
            delay6.write (w);
            delay4.write (o1);
            delay3.write (o2);
            delay2.write (v);
            endSample (all, out, i, o1, o2, o3, o4);
        }
    }

private:
    SmoothedNoise noise1{slowNoiseRadius};
    SmoothedNoise noise2{fastNoiseRadius};
    LoopDamping damping;
};

using RecirculatingNetworkL = RecirculatingNetwork<recirculatingLayoutL>;
using RecirculatingNetworkR = RecirculatingNetwork<recirculatingLayoutR>;

} // namespace RNBO
