#pragma once

// "pre-A", "pre-B", "pre-C": the allpass pre-diffusers on a gain matrix's pair, the size signal as third
// input. The list stores write their route selector and settings through PreDiffuserInlet.
//
// Threads: as ChildPatcher; the inlet's calls arrive on the thread on which the engine processes the patch.

#include "patch/ChildPatcher.h"

#include <array>

namespace RNBO
{

// A pre-diffuser as the stores s, s[3], s[2] and s[1] see it.
class PreDiffuserInlet : public virtual TimedPatcher
{
public:
    virtual void setRouteSelector (double value) = 0;
    // Setting 1 is the delay scale, 2 the gain scale, 3 the output gain (each written to both lines).
    virtual void setSetting (int setting, double value) = 0;
};

class PreDiffuser : public ChildPatcher, public PreDiffuserInlet
{
public:
    enum In : Index
    {
        Left,
        Right,
        Size,
        inCount
    };

    explicit PreDiffuser (const char* name) noexcept : ChildPatcher (name, {2, 1, 2}) {}

    // The list stores' inlets (STORE's s, s[3], s[2], s[1]).
    void setRouteSelector (double value) override { routeSelector = value; }
    void setSetting (int setting, double value) override
    {
        if (setting >= 1 && setting <= static_cast<int> (settings.size()))
            settings[static_cast<std::size_t> (setting - 1)] = value;
    }

    // Silent until the pre-diffusers are built: their allpass lines take their lengths here.
    void prepareLines() override {}
    // Silent until the pre-diffusers are built: their allpass lines allocate here.
    void allocateBuffers() override {}

    // Written by the list senders: 1 <= v < 2 passes the first signal, 2 <= v < 3 the second.
    double routeSelector = 0.0;
    std::array<double, 3> settings{}; // multipliers 1 to 3

protected:
    void initializeMembers() override
    {
        routeSelector = 0.0;
        settings = {};
    }
    // Silent until the pre-diffusers are built.
};

} // namespace RNBO
