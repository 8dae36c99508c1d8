#pragma once

// Signal and control objects that live in the top patcher itself: the two pre-delay lines, the two
// smoothing ramps and the index lookups.
//
// Threads: set-up calls (attach, requestMemory, prepare) on the preparing thread and may allocate;
// reset, process, read, write and lookups on the thread that drives the engine and never allocate.

#include "patch/objects/ProcessSpec.h"
#include "platform/rnbo/RNBO_DataRef.h"
#include "platform/rnbo/RNBO_List.h"

#include <cstdint>
#include <optional>
#include <span>

namespace RNBO
{

// A delay of up to 500 ms over one data reference, read with linear interpolation. A change of the
// delay signal crossfades from the old delay to the new one over 100 ms; changes during a crossfade
// wait for it to finish.
class PredelayLine
{
public:
    // The longest delay at a rate: max(2, floor(rate x 0.5)) samples.
    static std::uint64_t maxDelayFor (double sampleRate) noexcept;

    // A new view over the line's data reference (initialisation).
    void attach (Float64BufferRef bufferView) noexcept { view = std::move (bufferView); }
    // Initialisation: asks the reference for the next power of two at or above D frames of one channel
    // (the runtime allocates the data references of the whole patch at once).
    void requestMemory (double sampleRate) noexcept;
    // Sizes the memory for the rate, then resets. May allocate.
    void prepare (const ProcessSpec& spec);
    // Zeros in the memory; the next sample takes the delay signal without a crossfade. Never allocates.
    void reset() noexcept;
    // After the reference changed: the view re-reads it.
    void refresh() noexcept;

    // in, delay (samples) and out over n samples; out must not alias in.
    void process (const double* in, const double* delay, double* out, int n) noexcept;

    double read (double delay) const noexcept;
    void write (double sample) noexcept;

    std::uint64_t maxDelay() const noexcept { return maximum; }
    std::uint64_t frames() const noexcept { return mask + 1; }
    double currentDelay() const noexcept { return current; }

private:
    Float64BufferRef view;
    std::uint64_t maximum = 2;
    std::uint64_t mask = 0;
    std::uint64_t writeHead = 0; // h: where the next sample goes
    std::uint64_t lastWritten = 0;
    double current = -1.0;
    double previous = 0.0;
    double fadeCounter = 0.0;
    int fadeLength = 0;
};

// A linear ramp toward a target: up over one length, down over another (in samples, at least 1).
class SmoothingRamp
{
public:
    void setTarget (double value) noexcept { target = value; }
    void setLengths (double rampUp, double rampDown) noexcept
    {
        up = rampUp;
        down = rampDown;
    }
    // The next target change starts a new ramp, even to the value it already had.
    void forgetPreviousInput() noexcept { previousInput = 0.0; }
    void process (double* out, int n) noexcept;
    // Whether a ramp runs or a new target waits; if not, process only writes the value.
    bool moving() const noexcept { return counter > 0.0 || target != previousInput || current != target; }

    double rampUp() const noexcept { return up; }
    double rampDown() const noexcept { return down; }
    double value() const noexcept { return current; }

private:
    double target = 0.0;
    double up = 0.0, down = 0.0;
    double current = 0.0;
    double counter = 0.0;
    double increment = 0.0;
    double previousInput = 0.0;
};

// Index lookup: each element, rounded half away from zero, picks a table entry; the first entry
// picked is passed on.
class LookupObject
{
public:
    explicit LookupObject (std::initializer_list<double> entries = {}) : table (entries) {}
    void setTable (std::initializer_list<double> entries) { table = list (entries); }
    std::optional<double> lookup (std::span<const double> input);

private:
    list table;
};

} // namespace RNBO
