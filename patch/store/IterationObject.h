#pragma once

// Iteration objects (groupers): cut a matrix store's list into (input, output, gain) triples and set one
// cell of a gain matrix (8 inputs x 2 outputs) per triple. iter feeds mtrx-C, iter[1] mtrx-B, iter[2]
// mtrx-A; the three differ only in where they write.
//
// Threads: as StoreChild. Lists up to 64 values (the patch's are 48) are cut without allocating.

#include "patch/core/GainMatrix.h"
#include "patch/store/StoreChild.h"

#include <array>

namespace RNBO
{

// Who is re-timed, in this order, before a cell is written, and where STORE keeps the last group.
struct CellRoute
{
    TimedPatcher* store = nullptr;
    list* storeGroupCopy = nullptr;
    TimedPatcher* top = nullptr;
    CellMatrix* matrix = nullptr;
};

class IterationObject : public StoreChild, public ListReceiver
{
public:
    explicit IterationObject (const char* patchName = "iter");

    // Also reserves the group copies it will write, so that cell updates do not allocate. May allocate.
    void connect (const CellRoute& route);

    // First stage: groups of 12 values to the second stage, the last one shorter.
    void receiveList (const list& values) override;
    // Second stage: groups of 3 values to sendMatrixCell, the last one shorter.
    void sendInGroups (const list& group);
    // Applies (input, output, gain) to one cell; a group without both input and output changes no cell.
    void sendMatrixCell (const list& group);

    // A grouper answers no message and knows no name.
    const char* ownName (MessageTag) override { return nullptr; }

protected:
    void initializeMembers() override;

private:
    list group, triple;
    double firstGroupSize = 12.0;
    double secondGroupSize = 3.0;
    CellRoute cellRoute;
};

} // namespace RNBO
