#pragma once

#include "patch/objects/DelayLine.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace RNBO
{

// The delay lines of one delay network of the reverb core ("<network>_delay_<number>") with their
// set-up rules: storage requested once, allocated zero-filled, and cleared by a reset unless the
// network is already set up and the reset is not forced.
//
// Threads: the preparing thread (allocate and reset may allocate); the owner's process reads and writes
// the lines on the audio thread.
template <std::size_t Count> class NetworkLines
{
public:
    NetworkLines (const char* network, const std::array<int, Count>& numbers,
                  const std::array<double, Count>& lineSizes)
        : lines (makeLines (network, numbers, std::make_index_sequence<Count>{})), sizes (lineSizes)
    {
    }

    void requestStorage()
    {
        for (std::size_t k = 0; k < Count; ++k)
            lines[k].prepareLine (sizes[k]);
    }

    void allocate()
    {
        for (auto& line : lines)
            line.allocate();
    }

    void reset (bool force)
    {
        if (isSetUp && !force)
            return;
        isSetUp = true;
        for (std::size_t k = 0; k < Count; ++k)
            lines[k].reset (sizes[k]);
    }

    // Every line moves on one sample, after all reads and writes of the sample.
    void advance() noexcept
    {
        for (auto& line : lines)
            line.advance();
    }

    void forgetSetUp() noexcept { isSetUp = false; }
    const DelayLine& line (std::size_t k) const noexcept { return lines[k]; }

protected:
    std::array<DelayLine, Count> lines;

private:
    template <std::size_t... K>
    static std::array<DelayLine, Count> makeLines (const char* network, const std::array<int, Count>& numbers,
                                                   std::index_sequence<K...>)
    {
        return {DelayLine (std::string (network) + "_delay_" + std::to_string (numbers[K]))...};
    }

    std::array<double, Count> sizes;
    bool isSetUp = false;
};

} // namespace RNBO
