#pragma once

// A named child: one family class (a unit of the core or the output section) given the patch name of
// one place in the patch, so that the patch's classes are one-line aliases on their family.
//
// Threads: as ChildPatcher.

#include <algorithm>
#include <cstddef>

namespace RNBO
{

// A patch name usable as a template argument ("pre-A").
template <std::size_t N> struct ChildName
{
    consteval ChildName (const char (&name)[N]) { std::copy_n (name, N, text); }
    char text[N]{};
};

template <typename Unit, ChildName Name> class NamedChild : public Unit
{
public:
    NamedChild() : Unit (Name.text) {}
};

} // namespace RNBO
