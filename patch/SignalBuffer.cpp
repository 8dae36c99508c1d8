/*
 * Gives SignalBuffer its sizing and adds the plain array helpers. resize builds the complete new
 * array before moving it into place, so a throw from new[] leaves the old samples and count as
 * they were.
 */
#include "patch/SignalBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace RNBO
{

void SignalBuffer::resize (Index n)
{
    // The same size returns at once, with no allocation and no values touched.
    if (n == count)
        return;
    if (n == 0)
    {
        release();
        return;
    }
    // Refuse sizes no allocation could serve before asking for them.
    if (n > static_cast<Index> (std::numeric_limits<std::ptrdiff_t>::max()) / sizeof (SampleValue))
        throw std::length_error ("signal buffer size out of range");
    std::unique_ptr<SampleValue[]> grown (new SampleValue[n]);
    const Index kept = std::min (n, count);
    std::copy_n (samples.get(), kept, grown.get());
    // Only the new tail is zeroed: growing from 4 to 6 keeps values 0 to 3 and sets 4 and 5 to 0.
    std::fill (grown.get() + kept, grown.get() + n, 0.0);
    samples = std::move (grown);
    count = n;
}

void SignalBuffer::release() noexcept
{
    samples.reset();
    count = 0;
}

void zeroSignal (SampleValue* dst, Index n) noexcept
{
    std::fill_n (dst, n, 0.0);
}

void copySignal (const SampleValue* src, SampleValue* dst, Index n) noexcept
{
    // memmove rather than memcpy gives the overlap rule; an n of 0 skips the call entirely.
    if (n > 0)
        std::memmove (dst, src, n * sizeof (SampleValue));
}

void fillSignal (SampleValue* dst, Index from, Index n, SampleValue value) noexcept
{
    if (from < n)
        std::fill (dst + from, dst + n, value);
}

} // namespace RNBO
