/*
 * Checks the tag hash against fixed values and against signed-character input, then exercises the
 * list container's capacity growth, out-of-range access, shift, concat and copying. It also covers
 * a data reference whose buffer view is sized on request but gets storage only from
 * allocateIfNeeded. The out-of-range test resets a process-wide warning flag first, because the
 * warning is printed at most once per process.
 */
#include "platform/rnbo/RNBO.h"

#include <gtest/gtest.h>

namespace
{

TEST (TagHash, MatchesKnownValues)
{
    struct Case
    {
        const char* text;
        RNBO::MessageTag hash;
    };
    // The empty string and the null pointer are both expected to hash to 0, so tagHash must accept
    // null.
    const Case cases[] = {
        {"setlatency", 0xf0ec649cu},
        {"listin", 0x56c3e483u},
        {"", 0u},
        {nullptr, 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ (RNBO::tagHash (c.text), c.hash) << (c.text != nullptr ? c.text : "(null)");
}

TEST (TagHash, TreatsCharactersAsSigned)
{
    // 0xE9 is negative as a signed character: the hash must not see it as 233.
    const char text[] = {'a', static_cast<char> (0xE9), 0};
    // 'a' is 97 and 0xE9 read as a signed char is -23, so the expected value is 97 * 65599 - 23 in
    // MessageTag arithmetic, where the cast of -23 wraps and the addition wraps back; an unsigned
    // reading would add 233 instead.
    const auto expected = static_cast<RNBO::MessageTag> ('a') * 65599u + static_cast<RNBO::MessageTag> (-23);
    EXPECT_EQ (RNBO::tagHash (text), expected);
}

TEST (List, StorageGrowsInSteps)
{
    struct Case
    {
        int pushes;
        RNBO::Index capacity;
    };
    // Three and eight pushes both fit in 8 slots, while the ninth push raises capacity to 16.
    for (const auto& c : {Case{3, 8}, Case{8, 8}, Case{9, 16}})
    {
        RNBO::list l;
        for (int i = 0; i < c.pushes; ++i)
            l.push (i);
        EXPECT_EQ (l.length, static_cast<RNBO::Index> (c.pushes));
        EXPECT_EQ (l.getCapacity(), c.capacity) << c.pushes << " pushes";
    }
}

TEST (List, OutOfRangeReadGivesZeroAndWarnsOncePerProcess)
{
    RNBO::detail::listIndexWarningFlag().store (false); // as if the process had just started
    const RNBO::list l{1.0, 2.0};
    testing::internal::CaptureStdout();
    // Both indices are past the length of 2, yet only one warning line is expected.
    const double first = l[2];
    const double second = l[7];
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ (first, 0.0);
    EXPECT_EQ (second, 0.0);
    EXPECT_EQ (printed, "list index out of range\n");
    EXPECT_EQ (l[1], 2.0);

    // The flag was spent by the reads above, so this write must stay silent.
    RNBO::list writable{1.0};
    testing::internal::CaptureStdout();
    writable[3] = 5.0; // neither grows the list nor lands anywhere readable
    EXPECT_EQ (writable[3], 0.0);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), ""); // already warned once in this process
    EXPECT_EQ (writable.length, 1u);
}

TEST (List, ShiftConcatAndCopyKeepValues)
{
    RNBO::list a{1.0, 2.0, 3.0};
    // The copy is taken before shift, so the final check shows it shares no storage with a.
    const RNBO::list copy = a;
    EXPECT_EQ (a.shift(), 1.0);
    const RNBO::list joined = a.concat (RNBO::list{9.0});
    EXPECT_EQ (joined, (RNBO::list{2.0, 3.0, 9.0}));
    EXPECT_EQ (copy, (RNBO::list{1.0, 2.0, 3.0}));
    RNBO::list empty;
    // Capturing swallows whatever shift prints on an empty list, which must still return 0.
    testing::internal::CaptureStdout();
    EXPECT_EQ (empty.shift(), 0.0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE (empty.empty());
}

TEST (DataRef, ViewAllocatesRequestedSizeZeroFilled)
{
    RNBO::DataRef ref;
    // Per the checks below, this name yields type "buffer~" and no file.
    RNBO::initDataRef (ref, "delay_bufferobj");
    EXPECT_EQ (ref.getName(), "delay_bufferobj");
    EXPECT_EQ (ref.getType(), "buffer~");
    EXPECT_TRUE (ref.getFile().empty());

    auto view = std::make_shared<RNBO::Float64Buffer> (ref);
    view->requestSize (64, 1);
    // requestSize only records the size, and storage appears only when allocateIfNeeded runs.
    EXPECT_FALSE (view->hasData()); // nothing until allocated
    EXPECT_TRUE (view->allocateIfNeeded());
    ASSERT_EQ (view->getSize(), 64u);
    view->setSample (0, 10, 0.5);
    view->requestSize (128, 1); // growth keeps content, zero-fills the rest
    view->allocateIfNeeded();
    ASSERT_EQ (view->getSize(), 128u);
    EXPECT_EQ (view->getSample (0, 10), 0.5);
    EXPECT_EQ (view->getSample (0, 127), 0.0);
    // Zeroing the reference reaches the view after its next allocateIfNeeded and wipes the sample
    // written at index 10.
    ref.setZero();
    view->allocateIfNeeded();
    EXPECT_EQ (view->getSample (0, 10), 0.0);

    RNBO::DataRef unnamed;
    RNBO::initDataRef (unnamed, "");
    EXPECT_TRUE (unnamed.getName().empty());
}

} // namespace
