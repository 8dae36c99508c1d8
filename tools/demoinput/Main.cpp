// twv_demo_input OUT.wav: writes the demo's input, two bars of a synthetic drum pattern
// (kick, snare noise, hi-hat clicks) at 48 kHz, stereo 32-bit float. Deterministic.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr double pi = 3.14159265358979323846;

void put32 (std::ofstream& f, uint32_t v)
{
    f.write (reinterpret_cast<const char*> (&v), 4);
}
void put16 (std::ofstream& f, uint16_t v)
{
    f.write (reinterpret_cast<const char*> (&v), 2);
}

struct Noise
{
    uint32_t state = 0x12345678u;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return (double)(state >> 8) / (double)(1u << 24) * 2.0 - 1.0;
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: twv_demo_input OUT.wav\n");
        return 1;
    }
    const double bpm = 110.0;
    // 48000 × 60 / 110 / 4 = 6545.45, truncated to 6545 samples per sixteenth note.
    const int step = (int)(rate * 60.0 / bpm / 4.0); // sixteenth notes
    const int steps = 32;
    // Holds 32 steps of 6545 samples plus one second for the last hits to ring out: 257440 frames.
    std::vector<float> left ((size_t)(step * steps + rate), 0.0f), right (left.size(), 0.0f);
    Noise noise;

    for (int s = 0; s < steps; ++s)
    {
        const size_t start = (size_t)(s * step);
        // Kicks fall on steps 0, 8, 16 and 24, plus an extra one on step 22.
        const bool kick = s % 8 == 0 || s == 22;
        const bool snare = s % 8 == 4;
        // Each hit renders up to half a second and is added into the buffers, so overlapping hits
        // sum, stopping at the buffer's end.
        for (int i = 0; i < rate / 2 && start + (size_t)i < left.size(); ++i)
        {
            const double t = (double)i / rate;
            double l = 0.0, r = 0.0;
            if (kick)
            {
                // The phase is the integral of a frequency 50 + 60·e^(-30t) Hz, so the pitch
                // sweeps from 110 Hz down to 50 Hz while the level decays.
                const double k =
                    std::sin (2.0 * pi * (50.0 * t + 60.0 * (1.0 - std::exp (-t * 30.0)) / 30.0)) *
                    std::exp (-t * 9.0);
                l += 0.8 * k;
                r += 0.8 * k;
            }
            if (snare)
            {
                const double n = noise.next() * std::exp (-t * 22.0) * 0.45;
                l += n * 0.9;
                r += n;
            }
            // Hi-hat clicks on the odd sixteenths, only for the first 400 samples (about 8 ms).
            if (s % 2 == 1 && i < 400)
            {
                const double h = noise.next() * std::exp (-t * 300.0) * 0.25;
                l += h * 0.6;
                r += h;
            }
            left[start + (size_t)i] += (float)l;
            right[start + (size_t)i] += (float)r;
        }
    }

    std::ofstream f (argv[1], std::ios::binary);
    if (!f)
    {
        std::fprintf (stderr, "twv_demo_input: cannot write %s\n", argv[1]);
        return 1;
    }
    const uint32_t frames = (uint32_t)left.size();
    // Two channels of 4-byte floats: 257440 × 8 = 2059520 bytes.
    const uint32_t dataBytes = frames * 2 * 4;
    f.write ("RIFF", 4);
    // The 36 counts "WAVE", the 24-byte fmt chunk and the 8-byte data chunk header.
    put32 (f, 36 + dataBytes);
    f.write ("WAVEfmt ", 8);
    put32 (f, 16);
    put16 (f, 3); // IEEE float
    put16 (f, 2);
    put32 (f, rate);
    put32 (f, rate * 2 * 4);
    put16 (f, 8);
    put16 (f, 32);
    f.write ("data", 4);
    put32 (f, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
    {
        f.write (reinterpret_cast<const char*> (&left[i]), 4);
        f.write (reinterpret_cast<const char*> (&right[i]), 4);
    }
    // Returns 1 if any write failed.
    return f.good() ? 0 : 1;
}
