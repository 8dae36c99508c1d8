/*
 * Splits each incoming list into groups of firstGroupSize, then splits each group into groups of
 * secondGroupSize, and treats every inner group as one matrix cell message [input, output, gain].
 * For each inner group, sendMatrixCell copies it to the store and to the matrix's two lastGroup
 * slots, re-timing store, top and matrix in turn. When input and output are nonnegative, it also
 * sets that cell's target gain and ramp step.
 */
#include "patch/store/IterationObject.h"

#include <algorithm>

namespace RNBO
{

namespace
{
constexpr Index reservedLength = 64;

// Splits `values` into consecutive groups of `size` (at least 1), handing each to `onGroup`; `working`
// is the reused group buffer.
template <typename Fn> void cutIntoGroups (const list& values, double size, list& working, Fn&& onGroup)
{
    // Sizes below 1 count as 1. A group is flushed only when its size equals n exactly, so 7
    // values in 3s give groups of 3, 3 and 1, while a size of 2.5 never matches and the whole list
    // becomes one group.
    const double n = std::max (1.0, size);
    working.clear();
    for (const double v : values)
    {
        if (static_cast<double> (working.size()) == n)
        {
            onGroup (static_cast<const list&> (working));
            working.clear();
        }
        working.push (v);
    }
    if (!working.empty())
        onGroup (static_cast<const list&> (working));
}
} // namespace

IterationObject::IterationObject (const char* patchName) : StoreChild (patchName)
{
    for (auto* l : {&group, &triple})
        l->reserve (reservedLength);
}

void IterationObject::connect (const CellRoute& route)
{
    cellRoute = route;
    if (route.storeGroupCopy != nullptr)
        route.storeGroupCopy->reserve (reservedLength);
    if (route.matrix != nullptr)
        for (auto& copy : route.matrix->cellState().lastGroup)
            copy.reserve (reservedLength);
}

void IterationObject::initializeMembers()
{
    firstGroupSize = 12.0;
    secondGroupSize = 3.0;
}

void IterationObject::receiveList (const list& values)
{
    cutIntoGroups (values, firstGroupSize, group, [this] (const list& g) { sendInGroups (g); });
}

void IterationObject::sendInGroups (const list& g)
{
    cutIntoGroups (g, secondGroupSize, triple, [this] (const list& t) { sendMatrixCell (t); });
}

void IterationObject::sendMatrixCell (const list& g)
{
    const auto& route = cellRoute;
    if (route.store != nullptr)
        route.store->syncTime (getCurrentTime());
    if (route.storeGroupCopy != nullptr)
        *route.storeGroupCopy = g;
    if (route.top != nullptr && route.store != nullptr)
        route.top->syncTime (route.store->getCurrentTime());
    if (route.matrix == nullptr)
        return;
    route.matrix->syncTime (route.top != nullptr ? route.top->getCurrentTime() : getCurrentTime());

    auto& m = route.matrix->cellState();
    m.lastGroup[0] = g;
    m.lastGroup[1] = g;

    const double* v = g.begin();
    // A missing input or output becomes -1, which stops below after the copies are stored; a
    // missing gain becomes 0.
    const double input = g.size() >= 1 ? v[0] : -1.0;
    const double output = g.size() >= 2 ? v[1] : -1.0;
    const double gain = g.size() >= 3 ? v[2] : 0.0;
    if (!(input >= 0.0 && output >= 0.0))
        return;

    // Input is clamped to 7 and output to 1, both truncated, so cell = o + 2i lies in 0..15; [3,
    // 1, 0.5] sets cell 7 to 0.5.
    const auto i = static_cast<int> (std::min (7.0, input));
    const auto o = static_cast<int> (std::min (1.0, output));
    const auto cell = static_cast<std::size_t> (o + 2 * i);
    m.target[cell] = std::max (0.0, gain);
    // The step is the distance from the current gain divided by rampLength, or 0 when rampLength
    // is 0: gain 0 to 0.5 over 100 gives 0.005.
    m.step[cell] = m.rampLength != 0.0 ? (m.target[cell] - m.gain[cell]) / m.rampLength : 0.0;
}

} // namespace RNBO
