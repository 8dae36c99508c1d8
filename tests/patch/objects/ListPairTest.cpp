/*
 * Checks the ListPair helpers through their visible effects. initListPair readies both elements,
 * and copyListPair replaces each destination element with a deep copy of the matching source
 * element and returns the destination. destroyListPair leaves each element empty with no capacity.
 * Each pair is initialised before any other call.
 */
#include "patch/objects/ListPair.h"

#include <gtest/gtest.h>

#include <vector>

namespace RNBO
{
namespace
{
std::vector<double> values (const list& l)
{
    // Converting to std::vector lets EXPECT_EQ compare the contents and print them on failure.
    return std::vector<double> (l.begin(), l.end());
}

TEST (ListPair, CopyOfEmptyElementsOwnsNoStorage)
{
    ListPair source, dest;
    initListPair (&source);
    initListPair (&dest);
    EXPECT_EQ (copyListPair (&dest, &source), &dest);
    for (const auto& element : dest)
    {
        EXPECT_EQ (element.size(), 0u);
        EXPECT_EQ (element.getCapacity(), 0u);
    }
}

TEST (ListPair, CopyIsDeepAndKeepsOrder)
{
    ListPair source;
    initListPair (&source);
    for (const double v : {1.0, 2.0, 3.0})
        source[0].push (v);
    for (const double v : {4.0, 5.0, 6.0, 7.0, 8.0})
        source[1].push (v);

    ListPair copy;
    initListPair (&copy);
    copyListPair (&copy, &source);
    EXPECT_EQ (values (copy[0]), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ (values (copy[1]), (std::vector<double>{4.0, 5.0, 6.0, 7.0, 8.0}));
    // Both three and five values end up with capacity 8, so capacity here is not simply the
    // element size.
    EXPECT_EQ (copy[0].getCapacity(), 8u);
    EXPECT_EQ (copy[1].getCapacity(), 8u);

    // Changing the copy and then reading the source proves that the copy holds its own storage.
    copy[0].push (99.0);
    copy[1][0] = -1.0;
    EXPECT_EQ (values (source[0]), (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ (source[1][0], 4.0);

    // Copying again into the same pair replaces, it does not append.
    copyListPair (&copy, &source);
    EXPECT_EQ (values (copy[0]), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST (ListPair, DestroyReleasesAndLeavesAnEmptyPair)
{
    ListPair fresh;
    initListPair (&fresh);
    // Destroying a pair that never held any values must also work.
    destroyListPair (&fresh);

    ListPair used;
    initListPair (&used);
    used[1].push (1.0);
    destroyListPair (&used);
    EXPECT_EQ (used[1].size(), 0u);
    EXPECT_EQ (used[1].getCapacity(), 0u);
}

} // namespace
} // namespace RNBO
