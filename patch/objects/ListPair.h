#pragma once

#include "platform/rnbo/RNBO_List.h"

#include <array>

namespace RNBO
{

// Two patch lists that travel together: a list-splitting inlet puts its first part in element 0 and its
// second part in element 1. Threads: whichever thread drives the splitting object.
struct ListPair : std::array<list, 2>
{
};

// Makes both elements empty (element 0 first). Storage the lists already have is kept for reuse, so a
// pair that lives as a member splits lists of the sizes it has seen without allocating again.
void initListPair (ListPair* pair) noexcept;

// Makes dest a deep copy of source and returns dest.
ListPair* copyListPair (ListPair* dest, const ListPair* source);

// Releases both elements' storage, element 1 first; the pair stays usable (empty). May free memory.
void destroyListPair (ListPair* pair) noexcept;

} // namespace RNBO
