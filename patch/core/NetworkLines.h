#pragma once

#include "patch/objects/DelayLine.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace RNBO
{

// The delay lines of one delay network of the reverb core ("<network>_delay_<number>"), each of a fixed
// size at every rate.
//
// Threads: prepareLines on the preparing thread (may allocate); resetLines and the owner's process, which
// reads and writes the lines through their cursors, on the audio thread.
template <std::size_t Count> class NetworkLines
{
public:
    NetworkLines (const char* network, const std::array<int, Count>& numbers,
                  const std::array<double, Count>& lineSizes)
        : lines (makeLines (network, numbers, std::make_index_sequence<Count>{})), sizes (lineSizes)
    {
        // The delays follow size through a DelayTimeFollower: its steps cross-fade.
        for (auto& line : lines)
            line.fadeJumps (true);
    }

    // Sizes every line (positions beyond a line's capacity start again from 0) and clears it.
    void prepareLines()
    {
        for (std::size_t k = 0; k < Count; ++k)
            lines[k].prepare (sizes[k]);
        resetLines();
    }

    // Zeros in every line; positions stay. Never allocates.
    void resetLines() noexcept
    {
        for (auto& line : lines)
            line.reset();
    }

    // Whether the lines' delays come from an engaged follower (see DelayLine::takeSmallJumps).
    void takeSmallJumps (bool on) noexcept
    {
        for (auto& line : lines)
            line.takeSmallJumps (on);
    }

    // A rest skipped the lines' reads (see DelayLine::readsSkipped).
    void readsSkipped() noexcept
    {
        for (auto& line : lines)
            line.readsSkipped();
    }

    using Cursors = std::array<DelayLine::Cursor, Count>;

    // The lines' cursors for one block of the owner's process, in line order.
    Cursors cursors() noexcept { return makeCursors (std::make_index_sequence<Count>{}); }

    // Every line moves on one sample, after all reads and writes of the sample.
    static void advance (Cursors& all) noexcept
    {
        for (auto& cursor : all)
            cursor.advance();
    }

    // The end of sample i of the owner's process, after its line writes: every line moves on and the
    // network's four outputs take the sample's values.
    static void endSample (Cursors& all, double* const* out, int i, double o1, double o2, double o3,
                           double o4) noexcept
    {
        advance (all);
        out[0][i] = o1;
        out[1][i] = o2;
        out[2][i] = o3;
        out[3][i] = o4;
    }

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

    template <std::size_t... K> Cursors makeCursors (std::index_sequence<K...>) noexcept
    {
        return {DelayLine::Cursor (lines[K])...};
    }

    std::array<double, Count> sizes;
};

} // namespace RNBO
