#pragma once

// Counts what a real-time thread must never do, on the calling thread only, while a probe is alive:
// heap allocations (malloc and its kin, which operator new uses), mutex locks and lock attempts, and
// the system calls a JUCE message post or a wait makes (write, futex through syscall, sleeping,
// yielding, condition variables). The test program replaces those functions for this
// (RealTimeProbe.cpp) and forwards to the C library. Builds with the address or thread sanitizer keep
// its allocator: there the probe is not available.
class RealTimeProbe
{
public:
    static bool available();

    RealTimeProbe();
    ~RealTimeProbe();
    RealTimeProbe (const RealTimeProbe&) = delete;
    RealTimeProbe& operator= (const RealTimeProbe&) = delete;

    int allocations() const;
    int locks() const;
    int systemCalls() const;
};
