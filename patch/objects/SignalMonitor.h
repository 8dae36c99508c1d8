#pragma once

#include "patch/SignalBuffer.h"

namespace RNBO
{

// Signal monitor ("number~"): passes its input on, or, after "mode" 1, outputs the value set with "sig".
// Its reports to the editor have no reader in this patch and are not produced.
//
// Threads: the audio thread (messages and process). Nothing allocates.
class SignalMonitor
{
public:
    // "mode": 1 outputs the set value, 2 passes the input; other values are ignored.
    void setMode (double m) noexcept
    {
        if (m == 1.0)
            passing = false;
        else if (m == 2.0)
            passing = true;
    }
    // "sig": the value output in mode 1 (it is reached at once: the glide time is 0).
    void setSignal (double v) noexcept { value = v; }
    void selectPass() noexcept { passing = true; }

    // in and out may be the same buffer.
    void process (const double* in, double* out, int n) const noexcept
    {
        if (passing)
            copySignal (in, out, static_cast<Index> (n));
        else
            fillSignal (out, 0, static_cast<Index> (n), value);
    }

private:
    bool passing = true;
    double value = 0.0;
};

} // namespace RNBO
