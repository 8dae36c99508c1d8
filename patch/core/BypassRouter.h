#pragma once

// "ZUB-bypass": input j goes to output 2j (into the binaural child) or 2j+1 (around it).
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

class BypassRouter : public ChildPatcher
{
public:
    static constexpr Index sourceCount = 6;

    explicit BypassRouter (const char* name) noexcept : ChildPatcher (name, {sourceCount, 0, 2 * sourceCount})
    {
    }

    // One selector per route and one stored inlet value; 1 = into the binaural child, 2 = around it.
    std::array<double, sourceCount + 1> routeSelectors{};

protected:
    void initializeMembers() override { routeSelectors = {}; }
    // Silent until the bypass router is built.
};

} // namespace RNBO
