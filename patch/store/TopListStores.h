#pragma once

// The four list stores of the top level, as list stores (see ListStore.h).

#include "patch/store/ListStore.h"

namespace RNBO
{

using RNBOSubpatcher_721 = NamedListStore<"s[2]">;
using RNBOSubpatcher_722 = NamedListStore<"s[1]">;
using RNBOSubpatcher_723 = NamedListStore<"s">;
using RNBOSubpatcher_725 = NamedListStore<"c">;

} // namespace RNBO
