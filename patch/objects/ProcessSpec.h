#pragma once

namespace RNBO
{

// What a signal object is prepared for: every object that depends on the rate or the block size takes
// this in prepare (which sizes and may allocate), clears itself with reset (zeros only, never allocates)
// and does its work in process.
struct ProcessSpec
{
    double sampleRate = 44100.0;
    int maximumBlockSize = 0;
};

} // namespace RNBO
