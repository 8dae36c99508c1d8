#pragma once

// Counts heap allocations (malloc and its kin, operator new) made by the calling thread while a probe is
// alive. The test program replaces the allocation functions for this (AllocationProbe.cpp); other
// threads are not counted. Builds with the address sanitizer keep its allocator: there the probe is
// not available.
class AllocationProbe
{
public:
    static bool available();

    AllocationProbe();
    ~AllocationProbe();
    int count() const;
};
