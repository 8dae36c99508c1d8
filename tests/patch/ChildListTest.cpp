/*
 * Checks that a ChildList holds its registered members in declaration order, across Listed members
 * of different classes and a ListedArray. It also checks that a mismatched count throws
 * length_error. With too many members the throw comes at construction; with too few it comes from
 * checkComplete.
 */
#include "patch/ChildList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RNBO
{
namespace
{
struct Part
{
    explicit Part (std::string partName = "unnamed") : name (std::move (partName)) {}
    virtual ~Part() = default;
    std::string name;
};

struct Named : Part
{
    Named() : Part ("named") {}
};

// Members of several classes, one with constructor arguments and an array between them: the list must
// follow the declaration, whatever the classes.
struct Owner
{
    ChildList<Part, 5> parts;
    Listed<Part> first{parts, "first"};
    ListedArray<Part, 2> pair{parts};
    Listed<Named> named{parts};
    Listed<Part> last{parts, "last"};

    // checkComplete runs in the constructor body, after every member has registered.
    Owner() { parts.checkComplete(); }

    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (const Part* p : parts)
            names.push_back (p->name);
        return names;
    }
};

TEST (ChildList, ChildrenAreListedInDeclarationOrder)
{
    const Owner owner;
    EXPECT_EQ (owner.order(), (std::vector<std::string>{"first", "unnamed", "unnamed", "named", "last"}));
    // The list holds pointers to the members themselves, array elements included.
    EXPECT_EQ (owner.parts[1], &owner.pair[0]);
    EXPECT_EQ (owner.parts[2], &owner.pair[1]);
    EXPECT_EQ (owner.parts[3], &owner.named);
}

TEST (ChildList, ACountThatDiffersFromTheDeclarationIsRefused)
{
    struct TooMany
    {
        ChildList<Part, 1> parts;
        Listed<Part> a{parts};
        Listed<Part> b{parts};
    };
    EXPECT_THROW (TooMany{}, std::length_error);

    ChildList<Part, 2> tooFew;
    Listed<Part> only{tooFew};
    EXPECT_THROW (tooFew.checkComplete(), std::length_error);
    // The refused check still leaves the one registered member in the list.
    EXPECT_EQ (tooFew.size(), 1u);
}

} // namespace
} // namespace RNBO
