/*
 * Tests SignalBuffer's resize, grow and release and the free signal helpers by comparing whole
 * contents after each step. Buffers start from a counting fill, so kept values, zero fill and
 * truncation can be told apart. Storage pointers are compared to show when memory was kept.
 */
#include "patch/SignalBuffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace
{
using RNBO::SampleValue;

std::vector<SampleValue> contents (const RNBO::SignalBuffer& b)
{
    return {b.data(), b.data() + b.size()};
}

// Values run 1, 2, ..., n, so no kept sample can be mistaken for a zero-filled one.
RNBO::SignalBuffer counting (RNBO::Index n)
{
    RNBO::SignalBuffer b;
    b.resize (n);
    std::iota (b.data(), b.data() + n, 1.0);
    return b;
}

TEST (SignalBuffer, GrowingKeepsTheValuesAndZeroFillsTheRest)
{
    auto b = counting (3);
    b.resize (6);
    EXPECT_EQ (contents (b), (std::vector<SampleValue>{1, 2, 3, 0, 0, 0}));
}

TEST (SignalBuffer, ShrinkingKeepsTheFirstValues)
{
    auto b = counting (5);
    b.resize (2);
    EXPECT_EQ (contents (b), (std::vector<SampleValue>{1, 2}));
    b.resize (4);
    EXPECT_EQ (contents (b), (std::vector<SampleValue>{1, 2, 0, 0}));
}

TEST (SignalBuffer, GrowingNeverShrinks)
{
    auto b = counting (5);
    const auto* storage = b.data();
    // Sizes at or below the current five leave both the storage and the values as they were.
    b.grow (3);
    b.grow (5);
    EXPECT_EQ (b.data(), storage); // no new storage
    EXPECT_EQ (contents (b), (std::vector<SampleValue>{1, 2, 3, 4, 5}));
    b.grow (7);
    EXPECT_EQ (contents (b), (std::vector<SampleValue>{1, 2, 3, 4, 5, 0, 0}));
}

TEST (SignalBuffer, ReleaseEmptiesAndMayBeRepeated)
{
    auto b = counting (4);
    b.release();
    EXPECT_EQ (b.size(), 0u);
    EXPECT_EQ (b.data(), nullptr);
    // A second release on an empty buffer must do nothing, and a later resize starts from zeros.
    b.release();
    b.resize (2);
    EXPECT_EQ (contents (b), (std::vector<SampleValue>{0, 0}));
}

TEST (SignalBuffer, AnImpossibleSizeThrowsAndChangesNothing)
{
    auto b = counting (3);
    const SampleValue* before = b.data();
    // The largest Index cannot be allocated; the buffer must still point at its old storage with
    // 1, 2, 3 in it.
    EXPECT_THROW (b.resize (std::numeric_limits<RNBO::Index>::max()), std::length_error);
    EXPECT_EQ (b.data(), before);
    EXPECT_EQ (contents (b), (std::vector<SampleValue>{1, 2, 3}));
}

TEST (SignalHelpers, ZeroCopyAndFillTouchOnlyTheirRange)
{
    std::vector<SampleValue> v{1, 2, 3, 4, 5};
    RNBO::zeroSignal (v.data(), 2);
    EXPECT_EQ (v, (std::vector<SampleValue>{0, 0, 3, 4, 5}));

    const std::vector<SampleValue> src{7, 8, 9};
    RNBO::copySignal (src.data(), v.data() + 1, 3);
    EXPECT_EQ (v, (std::vector<SampleValue>{0, 7, 8, 9, 5}));

    // The range runs from index 3 up to but not including 5, so only the last two values change.
    RNBO::fillSignal (v.data(), 3, 5, -1.0);
    EXPECT_EQ (v, (std::vector<SampleValue>{0, 7, 8, -1, -1}));
    // A start equal to or past the end writes nothing.
    RNBO::fillSignal (v.data(), 5, 5, 42.0);
    RNBO::fillSignal (v.data(), 7, 5, 42.0);
    EXPECT_EQ (v, (std::vector<SampleValue>{0, 7, 8, -1, -1}));
}

TEST (SignalHelpers, CopyAllowsOverlap)
{
    std::vector<SampleValue> v{1, 2, 3, 4, 5};
    // Copying one place to the right over its own source must give 1, 1, 2, 3, 4, as a move would,
    // not a run of repeated 1s.
    RNBO::copySignal (v.data(), v.data() + 1, 4);
    EXPECT_EQ (v, (std::vector<SampleValue>{1, 1, 2, 3, 4}));
    RNBO::copySignal (v.data() + 1, v.data(), 4);
    EXPECT_EQ (v, (std::vector<SampleValue>{1, 2, 3, 4, 4}));
}

} // namespace
