#pragma once

// The four list stores of the top level, as list stores (see ListStore.h).

#include "patch/store/ListStore.h"

namespace RNBO
{

using SphereListS2 = NamedListStore<"s[2]">;
using SphereListS1 = NamedListStore<"s[1]">;
using SphereListS0 = NamedListStore<"s">;
using ContourList = NamedListStore<"c">;

} // namespace RNBO
