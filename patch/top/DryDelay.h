#pragma once

// The delay of the dry pair: the wet path takes L0 samples (the latency the plug-in reports for the
// patch), so the dry pair reaches the equal-power mix and the bypass crossfade L0 samples late too.
// Otherwise a host that compensates the reported latency would play the dry share L0 samples early,
// and switching Bypass would move the track in time.
//
// Threads: prepare on the preparing thread (may allocate); setDelay and process on the audio thread,
// allocation-free.

#include "patch/SignalBuffer.h"
#include "patch/PatchSupport.h"
#include "patch/objects/ProcessSpec.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace RNBO
{

// The wet path's delay L0 in samples at sample rate R and host block size B, as measured on the patch:
// round(0.5 B + 0.0009398242055442867 R + 130.553752535497) + 11, one less at 96 kHz. It grows with B,
// so the patch's block size N >= B bounds it. Any thread.
inline int wetPathLatencySamples (double sampleRate, int hostBlockSize) noexcept
{
    const double measured = 0.5 * hostBlockSize + 0.0009398242055442867 * sampleRate + 130.553752535497;
    int latency = static_cast<int> (roundHalfAwayFromZero (measured)) + 11;
    if (static_cast<int> (sampleRate) == 96000)
        latency -= 1;
    return latency;
}

// Tag of the number message that tells the patch the host's L0 (the patch only knows its own block size,
// which may exceed the host's).
inline constexpr MessageTag dryDelayTag = tagHash ("drydelay");

class DryDelay
{
public:
    // Sizes the lines for the longest L0 at this rate and block size and clears them. The delay stays what
    // setDelay asked for (limited to the new longest); before any request it is that longest L0, right
    // for a host whose block equals the patch's. May allocate.
    void prepare (const ProcessSpec& spec)
    {
        const auto maxBlockSize = static_cast<Index> (spec.maximumBlockSize);
        longest = wetPathLatencySamples (spec.sampleRate, spec.maximumBlockSize);
        if (longest < 0)
            longest = 0;
        const auto size = nextPowerOfTwo (static_cast<std::uint64_t> (longest) + 1);
        for (auto& line : lines)
        {
            if (line.size() < size)
                line.resize (static_cast<Index> (size));
            zeroSignal (line.data(), line.size());
        }
        for (auto& o : outputs)
            if (o.size() < maxBlockSize)
                o.resize (maxBlockSize);
        mask = static_cast<std::int64_t> (size) - 1;
        position = 0;
        setDelay (requested >= 0.0 ? requested : longest);
    }

    // Delay in samples, limited to 0 to the longest the lines hold (a NaN counts as 0).
    void setDelay (double samples) noexcept
    {
        requested = samples > 0.0 ? samples : 0.0;
        const double limited = samples > longest ? longest : (samples > 0.0 ? std::floor (samples) : 0.0);
        delay = static_cast<int> (limited);
    }
    int delaySamples() const noexcept { return delay; }

    // Delays both channels by the current delay; the results stay valid until the next call.
    void process (const double* in0, const double* in1, int n) noexcept
    {
        const std::array<const double*, 2> in{in0, in1};
        std::int64_t p = position;
        for (std::size_t ch = 0; ch < lines.size(); ++ch)
        {
            double* line = lines[ch].data();
            double* out = outputs[ch].data();
            p = position;
            for (int i = 0; i < n; ++i)
            {
                line[p] = in[ch][i];
                out[i] = line[(p - delay) & mask];
                p = (p + 1) & mask;
            }
        }
        position = p;
    }

    const double* output (int ch) const noexcept { return outputs[static_cast<std::size_t> (ch)].data(); }

private:
    std::array<SignalBuffer, 2> lines, outputs;
    std::int64_t mask = 0, position = 0;
    int longest = 0, delay = 0;
    double requested = -1.0;
};

} // namespace RNBO
