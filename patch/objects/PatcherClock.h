#pragma once

#include "patch/PatchSupport.h"

#include <cstdint>

namespace RNBO
{

// Fixed clock-event ids of the generated start-up objects.
inline constexpr std::int32_t startupMessageEventId = 892732297; // loadmess
inline constexpr std::int32_t startupBangEventId = -871642103;   // loadbang

// The time every generated patcher keeps of its own: current time, sample offset of the event being
// handled, rate, block size and the running sample counter that ramps count their ends on.
//
// Threads: the audio thread (events and process); prepare writes the rate on the preparing thread.
struct PatcherClock
{
    double currentTime = 0.0; // ms
    int sampleOffset = 0;
    double sampleRate = 44100.0;
    double invSampleRate = 1.0 / 44100.0;
    int blockSize = 0;
    double sampleCounter = 0.0;

    // Re-timing: a patcher that writes into another first calls the receiver's syncTime with its own
    // current time. The offset is where that time falls in the engine's current block.
    void syncTime (double time, double engineTime) noexcept
    {
        currentTime = time;
        double offset = roundHalfAwayFromZero ((time - engineTime) * sampleRate * 0.001);
        if (offset > blockSize - 1)
            offset = blockSize - 1;
        if (!(offset > 0.0)) // also catches NaN
            offset = 0.0;
        sampleOffset = static_cast<int> (offset);
    }

    void setSampleRate (double rate) noexcept
    {
        sampleRate = rate;
        invSampleRate = 1.0 / rate;
    }

    // Position of the event being handled, on the running sample counter.
    double now() const noexcept { return sampleCounter + sampleOffset; }

    // Start of the next block in ms (where end-of-ramp events are scheduled).
    double nextBlockTime() const noexcept { return currentTime + blockSize * 1000.0 / sampleRate; }
};

} // namespace RNBO
