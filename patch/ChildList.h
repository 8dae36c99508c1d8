#pragma once

// The children of a patcher in member order, written down once: each child member is declared as
// Listed<Type> and adds itself to its owner's list as it is constructed, so the declaration order is the
// order every protocol step (initialisation, set-up, preparation, events, presets) walks. A composite
// child constructs its list with itself as owner: ChildPatcher then forwards events, names and presets
// over it.
//
// Threads: construction on the constructing thread; reading on any thread that may use the children.

#include "patch/ChildPatcher.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace RNBO
{

namespace detail
{
// The view a composite's base walks, for lists of child patchers only.
template <typename List, bool ofChildPatchers> class ChildListRange
{
};
template <typename List> class ChildListRange<List, true> : public ChildRange
{
public:
    std::size_t childCount() const noexcept override { return static_cast<const List&> (*this).size(); }
    ChildPatcher& child (std::size_t k) const noexcept override { return *static_cast<const List&> (*this)[k]; }
};
} // namespace detail

template <typename Base, std::size_t Capacity>
class ChildList final
    : public detail::ChildListRange<ChildList<Base, Capacity>, std::is_base_of_v<ChildPatcher, Base>>
{
public:
    // The top patcher's list: it walks its children itself.
    ChildList() = default;
    // A composite child's list: the owner's base forwards over it from now on.
    explicit ChildList (ChildPatcher& owner) noexcept { owner.forwardTo (*this); }
    ChildList (const ChildList&) = delete;
    ChildList& operator= (const ChildList&) = delete;

    // A child's constructor adds it; more than Capacity children is a fault of the owner's declaration.
    void add (Base& child)
    {
        if (count == Capacity)
            throw std::length_error ("a patcher declares more children than its ChildList holds");
        children[count++] = &child;
    }

    // The owner's constructor calls this once all members exist: a list that is not full names a child
    // that was declared without Listed.
    void checkComplete() const
    {
        if (count != Capacity)
            throw std::length_error ("a patcher declares fewer children than its ChildList holds");
    }

    std::size_t size() const noexcept { return count; }
    Base* operator[] (std::size_t k) const noexcept { return children[k]; }
    const std::array<Base*, Capacity>& all() const noexcept { return children; }
    auto begin() const noexcept { return children.begin(); }
    auto end() const noexcept { return children.begin() + static_cast<std::ptrdiff_t> (count); }

private:
    std::array<Base*, Capacity> children{};
    std::size_t count = 0;
};

// A child member that adds itself to its owner's list; otherwise exactly the child class.
template <typename Child> class Listed final : public Child
{
public:
    template <typename List, typename... Args>
    explicit Listed (List& list, Args&&... args) : Child (std::forward<Args> (args)...)
    {
        list.add (*this);
    }
};

// An array of children (one class, several voices) that adds its elements in index order.
template <typename Child, std::size_t N> class ListedArray : public std::array<Child, N>
{
public:
    template <typename List> explicit ListedArray (List& list)
    {
        for (auto& child : *this)
            list.add (child);
    }
};

} // namespace RNBO
