#pragma once

// "EQ" inside OUT: the three-band equaliser, bands keyed 3, 2, 1; each band takes the lists keyed to it.
//
// Threads: as TimedObject.

#include "patch/ChildPatcher.h"
#include "patch/objects/ListObjects.h"

#include <array>

namespace RNBO
{

// One band of "EQ": a key and two settings lists.
class EqBand : public TimedObject
{
public:
    EqBand (ChildPatcher& owner, double bandKey) : TimedObject (owner), key (bandKey)
    {
        for (auto* l : {&routeInput32, &routeInput31, &settings32, &settings31})
            l->reserve (typicalLength);
    }

    // A list keyed to this band (element 0) passes its rest to "p_obj-32" / "p_obj-31"; any other list
    // is ignored. Silent until the equaliser is built: the filters take the rest there.
    void routeListToP_obj_32 (const list& values) { route (values, routeInput32, settings32); }
    void routeListToP_obj_31 (const list& values) { route (values, routeInput31, settings31); }
    void initializeMembers() override
    {
        for (auto* l : {&routeInput32, &routeInput31, &settings32, &settings31})
            l->clear();
    }

    const double key;
    list routeInput32, routeInput31; // the last list each route saw
    list settings32, settings31;     // the last rest each child received

private:
    void route (const list& values, list& input, list& rest)
    {
        input = values;
        if (values.empty() || values[0] != key)
            return;
        rest.clear();
        for (Index i = 1; i < values.size(); ++i)
            rest.push (values[i]);
    }
};

class Equaliser : public TimedObject
{
public:
    explicit Equaliser (ChildPatcher& owner)
        : TimedObject (owner), bands{{{owner, 3.0}, {owner, 2.0}, {owner, 1.0}}}
    {
    }
    std::array<EqBand, 3> bands;
    // Silent until the equaliser is built.
};

} // namespace RNBO
