#pragma once

// The list-store children of the top patcher: "STORE" (three control signals) and the top-level list
// stores "s[2]", "s[1]", "s" and "c". Their tables, selections and signals come with the list stores;
// here they have their shape and the operations the top patcher calls.
//
// Threads: as ChildPatcher.

#include "patch/objects/Clocks.h"
#include "patch/objects/ListObjects.h"
#include "patch/store/Store.h" // "STORE": RNBOSubpatcher_719
#include "patch/top/ChildPatcher.h"

#include <array>

namespace RNBO
{

// A top-level list store: six message boxes, a selection sends one.
class TopListStoreChild : public ChildPatcher
{
public:
    static constexpr Index boxCount = 6;
    explicit TopListStoreChild (const char* name) noexcept : ChildPatcher (name, 0, 0, 0) {}

    // Silent until the list stores are built: the constant lists are written into the boxes here.
    void setupObjects() {}
    // Empties the six boxes ("c" has no table).
    void clearBoxes()
    {
        for (auto& box : boxes)
            box.set (list{});
    }

    std::array<MessageBox, boxCount> boxes;
};

class RNBOSubpatcher_721 final : public TopListStoreChild
{
public:
    RNBOSubpatcher_721() noexcept : TopListStoreChild ("s[2]") {}
};
class RNBOSubpatcher_722 final : public TopListStoreChild
{
public:
    RNBOSubpatcher_722() noexcept : TopListStoreChild ("s[1]") {}
};
class RNBOSubpatcher_723 final : public TopListStoreChild
{
public:
    RNBOSubpatcher_723() noexcept : TopListStoreChild ("s") {}
};
class RNBOSubpatcher_725 final : public TopListStoreChild
{
public:
    RNBOSubpatcher_725() noexcept : TopListStoreChild ("c") {}
};

} // namespace RNBO
