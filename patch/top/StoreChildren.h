#pragma once

// The list-store children of the top patcher: "STORE" (tables of settings, Style controls, three control
// signals) and the top-level list stores "s[2]", "s[1]", "s" and "c", list stores like those inside STORE.
//
// Threads: as ChildPatcher.

#include "patch/store/Store.h"         // "STORE": SettingsStore
#include "patch/store/TopListStores.h" // SphereListS2, SphereListS1, SphereListS0, ContourList
