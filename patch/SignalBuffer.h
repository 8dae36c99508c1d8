#pragma once

#include "platform/rnbo/RNBO_Types.h"

#include <memory>

// The patch's signal memory: blocks of doubles between patch objects (signal buffers, the zero and the
// dummy buffer). Sized while preparing, then read and written in place by the process call.
namespace RNBO
{

class SignalBuffer
{
public:
    // Keeps the first min(old, n) values and zero-fills the rest. May allocate: never call from the audio
    // thread. Throws std::bad_alloc or std::length_error when n doubles cannot be had; the buffer is then
    // unchanged.
    void resize (Index n);
    // resize to n when that is larger than the buffer: a buffer never shrinks this way. May allocate.
    void grow (Index n)
    {
        if (n > count)
            resize (n);
    }
    // Frees the memory; an empty buffer stays empty.
    void release() noexcept;

    Index size() const noexcept { return count; }
    SampleValue* data() noexcept { return samples.get(); }
    const SampleValue* data() const noexcept { return samples.get(); }

private:
    std::unique_ptr<SampleValue[]> samples;
    Index count = 0;
};

// Real-time safe helpers on signal arrays.
void zeroSignal (SampleValue* dst, Index n) noexcept;
// Overlapping ranges are allowed.
void copySignal (const SampleValue* src, SampleValue* dst, Index n) noexcept;
// Sets dst[from] .. dst[n - 1] to value; nothing when from >= n.
void fillSignal (SampleValue* dst, Index from, Index n, SampleValue value) noexcept;

} // namespace RNBO
