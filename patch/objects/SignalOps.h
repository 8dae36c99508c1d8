#pragma once

namespace RNBO
{

// Block operations on signals. All run on the audio thread and allocate nothing.

// out[i] = a[i] + b[i]; out may be a or b.
inline void addSignals (const double* a, const double* b, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

// out[i] = a[i] + b[i] + c[i]; out may be any of the inputs.
inline void addSignals3 (const double* a, const double* b, const double* c, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i] + c[i];
}

// Weight of a source at distance x from its control point: a triangle of half-width 1.
inline double crossfadeWeight (double x) noexcept
{
    return x > -1.0 && x < 1.0 ? 1.0 - (x < 0.0 ? -x : x) : 0.0;
}

// out = (1 - c) a + c b with c = control limited to 0 to 1: exactly a at c = 0 and exactly b at c = 1.
// A NaN control counts as 0.
inline void linearCrossfade (const double* control, const double* a, const double* b, double* out,
                             int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const double raw = control[i];
        const double c = raw > 1.0 ? 1.0 : (raw > 0.0 ? raw : 0.0);
        out[i] = crossfadeWeight (c) * a[i] + crossfadeWeight (c - 1.0) * b[i];
    }
}

// Whether every sample of the signals is a finite number (neither a NaN nor an infinity).
inline bool allFinite (const double* const* signals, int count, int n) noexcept
{
    // x - x is 0 for every finite x and a NaN otherwise; four sums keep the adds independent.
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < count; ++k)
    {
        const double* x = signals[k];
        int i = 0;
        for (; i + 4 <= n; i += 4)
            for (int j = 0; j < 4; ++j)
                sums[j] += x[i + j] - x[i + j];
        for (; i < n; ++i)
            sums[0] += x[i] - x[i];
    }
    return sums[0] + sums[1] + sums[2] + sums[3] == 0.0;
}

// Whether any sample of the signals is not zero (a NaN counts as sound).
inline bool anySound (const double* const* signals, int count, int n) noexcept
{
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < n; ++i)
            if (signals[k][i] != 0.0)
                return true;
    return false;
}

// The largest magnitude among the signals' samples (0 for none). A NaN is passed over: a caller that
// needs it seen tests allFinite.
inline double peakMagnitude (const double* const* signals, int count, int n) noexcept
{
    double peak = 0.0;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < n; ++i)
        {
            const double a = signals[k][i] < 0.0 ? -signals[k][i] : signals[k][i];
            peak = a > peak ? a : peak;
        }
    return peak;
}

// Milliseconds to samples at the given rate, without limits.
inline double msToSamples (double ms, double sampleRate) noexcept
{
    return ms * sampleRate * 0.001;
}

} // namespace RNBO
