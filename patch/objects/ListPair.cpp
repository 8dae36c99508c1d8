/*
 * Clears, deep-copies and releases the two lists of a ListPair; copying a pair onto itself returns
 * at once, because clearing dest first would empty source.
 */
#include "patch/objects/ListPair.h"

#include <utility>

namespace RNBO
{

void initListPair (ListPair* pair) noexcept
{
    (*pair)[0].clear();
    (*pair)[1].clear();
}

ListPair* copyListPair (ListPair* dest, const ListPair* source)
{
    if (dest == source)
        return dest;
    initListPair (dest);
    (*dest)[0] = (*source)[0];
    (*dest)[1] = (*source)[1];
    return dest;
}

void destroyListPair (ListPair* pair) noexcept
{
    (*pair)[1] = list{};
    (*pair)[0] = list{};
}

} // namespace RNBO
