#pragma once

#include "patch/PatchSupport.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace RNBO
{

// The one sample memory of the patch: every delay operator, delay~ object and the two lines of each
// comb~/allpass~ keep their samples in one of these. Storage is a power of two so that wrapping is a mask.
//
// Threads: prepareLine, allocate and reset run on the thread that prepares the patch and may allocate;
// readInterpolated, write and advance run on the audio thread and never allocate.
class DelayLine
{
public:
    explicit DelayLine (std::string name = {}) : lineName (std::move (name)) {}

    // The largest capacity: its power of two still fits in 64 bits (storage that large cannot be had,
    // so such a line fails where it allocates, on the preparing thread).
    static constexpr std::uint64_t maxCapacity = std::uint64_t{1} << 62;

    // The longest delay served for a size expression: max(2, floor(expression)), at most maxCapacity.
    // An expression that is no finite number (NaN, an infinity) has no length: the minimum, 2.
    static std::uint64_t capacityFor (double sizeExpression) noexcept
    {
        if (!std::isfinite (sizeExpression))
            return 2;
        const double c = std::floor (sizeExpression);
        if (c >= static_cast<double> (maxCapacity))
            return maxCapacity;
        return c >= 2.0 ? static_cast<std::uint64_t> (c) : 2;
    }

    // Asks for storage for this size expression; a request never shrinks. Samples and positions stay.
    void prepareLine (double sizeExpression)
    {
        cap = capacityFor (sizeExpression);
        const auto wanted = nextPowerOfTwo (cap);
        if (wanted > requested)
            requested = wanted;
    }

    // Takes the requested storage (zero-filled when it grew). May allocate.
    void allocate()
    {
        if (requested > samples.size())
            samples.assign (requested, 0.0);
        setViewSize (requested);
    }

    // Re-sizes the view to the capacity of the expression, clears every sample and keeps the positions
    // only while both lie inside the capacity. May allocate when the expression grew.
    void reset (double sizeExpression)
    {
        cap = capacityFor (sizeExpression);
        const auto size = nextPowerOfTwo (cap);
        if (size > requested)
            requested = size;
        if (size > samples.size())
            samples.resize (size);
        setViewSize (size);
        clear();
        if (readPos >= static_cast<std::int64_t> (cap) || writePos >= static_cast<std::int64_t> (cap))
            readPos = writePos = 0;
    }

    void clear() noexcept
    {
        for (std::uint64_t i = 0; i < viewSize; ++i)
            samples[i] = 0.0;
    }

    // The content `delay` samples back, linearly interpolated. Delays above the capacity read the capacity;
    // delays below 1 (and NaN) read 1 sample back, or the slot about to be written right after a reset.
    double readInterpolated (double delay) const noexcept
    {
        const double capacity = static_cast<double> (cap);
        const double lowest = readPos != writePos ? 1.0 : 0.0;
        double d;
        if (delay > capacity)
            d = capacity;
        else if (delay >= lowest)
            d = delay;
        else
            d = lowest; // also catches NaN, which must never reach the index below
        if (viewSize == 0)
            return 0.0;
        const double p = static_cast<double> (viewSize + static_cast<std::uint64_t> (readPos)) - d;
        const auto i = static_cast<std::int64_t> (std::floor (p));
        const double f = p - static_cast<double> (i);
        const double s0 = samples[static_cast<std::uint64_t> (i & mask)];
        const double s1 = samples[static_cast<std::uint64_t> ((i + 1) & mask)];
        return s0 + f * (s1 - s0);
    }

    void write (double v) noexcept
    {
        writePos = readPos;
        if (viewSize != 0)
            samples[static_cast<std::uint64_t> (writePos)] = v;
    }

    void advance() noexcept
    {
        if (++readPos >= static_cast<std::int64_t> (viewSize))
            readPos = 0;
    }

    const std::string& name() const noexcept { return lineName; }
    std::string dataRefName() const { return lineName + "_bufferobj"; }
    std::uint64_t capacity() const noexcept { return cap; }
    std::uint64_t size() const noexcept { return viewSize; }
    std::int64_t reader() const noexcept { return readPos; }
    std::int64_t writer() const noexcept { return writePos; }

private:
    void setViewSize (std::uint64_t size) noexcept
    {
        viewSize = size;
        mask = static_cast<std::int64_t> (size) - 1;
    }

    std::string lineName;
    std::vector<double> samples;
    std::uint64_t requested = 0;
    std::uint64_t viewSize = 0;
    std::uint64_t cap = 2;
    std::int64_t mask = -1;
    std::int64_t readPos = 0;
    std::int64_t writePos = 0;
};

} // namespace RNBO
