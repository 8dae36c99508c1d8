#pragma once

#include "patch/PatchSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace RNBO
{

inline double readWithin (const double* samples, std::uint64_t size, std::uint64_t head, double d) noexcept;
inline double limitDelay (double delay, double longest, double lowest) noexcept;

// A delay d within 0 to size, split into whole slots and a fraction: a read at head h interpolates
// between slots h + slots and h + slots + 1 (masked) by the fraction. The split does not depend on the
// head, so a delay that holds over a block is split once, and every read of it gives the same values.
struct DelayTap
{
    std::uint64_t slots;
    double fraction;
};

inline DelayTap tapWithin (std::uint64_t size, double d) noexcept
{
    // Through signed integers: sizes stay below 2^63, and the unsigned conversions cost a branch.
    const double behind = static_cast<double> (static_cast<std::int64_t> (size)) - d;
    const auto whole = static_cast<std::int64_t> (behind); // behind >= 0: truncation is the floor
    return {static_cast<std::uint64_t> (whole), behind - static_cast<double> (whole)};
}

inline double readTap (const double* samples, std::uint64_t mask, std::uint64_t head, const DelayTap& tap) noexcept
{
    const std::uint64_t at = head + tap.slots;
    const double s0 = samples[at & mask];
    const double s1 = samples[(at + 1) & mask];
    return s0 + tap.fraction * (s1 - s0);
}

// The interpolated read every delay memory of the patch shares. `samples` holds `size` values (a power
// of two); `head` is the slot the next sample goes to, and `written` says a sample went in since the
// positions were last set. Delays above the capacity read the capacity; delays below 1 (and NaN) read 1
// sample back, or the slot about to be written when nothing was written yet. A capacity above the size
// reads at most the size back.
inline double readDelayed (const double* samples, std::uint64_t size, std::uint64_t capacity,
                           std::uint64_t head, bool written, double delay) noexcept
{
    // Through a signed integer: sizes stay below 2^63, and the unsigned conversion costs a branch.
    const double longest =
        static_cast<double> (static_cast<std::int64_t> (capacity < size ? capacity : size));
    return readWithin (samples, size, head, limitDelay (delay, longest, written ? 1.0 : 0.0));
}

// readDelayed's limits: delay within lowest to longest.
inline double limitDelay (double delay, double longest, double lowest) noexcept
{
    if (delay > longest)
        return longest;
    if (delay >= lowest)
        return delay;
    return lowest; // also catches NaN, which must never reach the index
}

// readDelayed's read itself, for a delay d already within 0 to size.
inline double readWithin (const double* samples, std::uint64_t size, std::uint64_t head, double d) noexcept
{
    return readTap (samples, size - 1, head, tapWithin (size, d));
}

// The one sample memory of the patch: every delay operator, delay~ object and the two lines of each
// comb~/allpass~ keep their samples in one of these. Storage is a power of two so that wrapping is a mask.
//
// Threads: prepare runs on the thread that prepares the patch and may allocate; reset, readInterpolated,
// write and advance run on the audio thread and never allocate.
class DelayLine
{
public:
    explicit DelayLine (std::string name = {}) : lineName (std::move (name)) {}

    // The largest capacity: its power of two still fits in 64 bits (storage that large cannot be had,
    // so such a line fails where it allocates, on the preparing thread).
    static constexpr std::uint64_t maxCapacity = std::uint64_t{1} << 62;

    // The longest delay served for a size expression: max(2, floor(expression)), at most maxCapacity.
    // An expression that is no finite number (NaN, an infinity) has no length: the minimum, 2.
    static std::uint64_t capacityFor (double sizeExpression) noexcept
    {
        if (!std::isfinite (sizeExpression))
            return 2;
        const double c = std::floor (sizeExpression);
        if (c >= static_cast<double> (maxCapacity))
            return maxCapacity;
        return c >= 2.0 ? static_cast<std::uint64_t> (c) : 2;
    }

    // Sizes the line for a size expression: the view becomes the power of two at or above the capacity,
    // growing the storage (zero-filled) when it is too small; storage never shrinks. Positions are kept
    // only while both lie inside the capacity. May allocate: the preparing thread only.
    void prepare (double sizeExpression)
    {
        cap = capacityFor (sizeExpression);
        const auto size = nextPowerOfTwo (cap);
        if (size > samples.size())
            samples.resize (size, 0.0);
        setViewSize (size);
        if (readPos >= static_cast<std::int64_t> (cap) || writePos >= static_cast<std::int64_t> (cap))
            readPos = writePos = 0;
        forgetJump();
    }

    // Writes zeros over the view; positions stay. Never allocates.
    void reset() noexcept
    {
        for (std::uint64_t i = 0; i < viewSize; ++i)
            samples[i] = 0.0;
        forgetJump();
    }

    // The content `delay` samples back, linearly interpolated (see readDelayed).
    double readInterpolated (double delay) const noexcept
    {
        if (viewSize == 0)
            return 0.0;
        return readDelayed (samples.data(), viewSize, cap, static_cast<std::uint64_t> (readPos),
                            readPos != writePos, delay);
    }

    // The same read as the reader of the line: on a line that fades its jumps, a jump cross-fades.
    double readInterpolated (double delay) noexcept
    {
        if (viewSize == 0 || !fadesJumps)
            return std::as_const (*this).readInterpolated (delay);
        const double longest = static_cast<double> (static_cast<std::int64_t> (cap < viewSize ? cap : viewSize));
        const double d = limitDelay (delay, longest, readPos != writePos ? 1.0 : 0.0);
        const auto head = static_cast<std::uint64_t> (readPos);
        return fadeJump (readWithin (samples.data(), viewSize, head, d), d, samples.data(), viewSize, head);
    }

    // For a line whose delay follows a DelayTimeFollower (off unless asked for). The follower moves a
    // delay gradually, at most a small fraction of itself a sample, or, for a move too fast for that, in
    // steps at least jumpFadeSamples apart. A read whose delay moves by more than jumpRatio of itself in
    // one sample, or by more than jumpSamples while the line takes small jumps, has jumped: it cross-fades
    // from what the line played the sample before to the new delay over jumpFadeSamples, so the jump
    // neither clicks nor bends the pitch of what the line holds (in a loop a bend would come round again
    // and again). Gradual moves read as they always have.
    //
    // jumpSamples lies above the fastest gradual move of two followers together (their product sets a
    // comb's delay), so a step of theirs, however small a part of a long delay, is not read straight. A
    // line takes small jumps only while its delay comes from engaged followers (the owner says so): before
    // they engage, the settings' own start-up ramps reach the delay as they are, moving it faster than
    // that every sample, and read as they always have (see DelayTimeFollower).
    //
    // A line fed by more than one follower can jump again while a fade is under way: the new fade starts
    // from what the line plays then, the earlier fade going on inside it (the delay it faded to stays
    // where it was), so nothing is read straight and no fade is cut short. Fades finish in the order they
    // started. A follower jumps at most once in jumpFadeSamples, so two followers need two fades at once;
    // there is room for maxFades, and a jump beyond that ends the oldest fade at once (the one case that
    // can still click).
    static constexpr double jumpRatio = 0.005;
    static constexpr double jumpSamples = 0.4;
    static constexpr int jumpFadeSamples = 2048;
    static constexpr int maxFades = 4;
    void fadeJumps (bool on) noexcept
    {
        fadesJumps = on;
        forgetJump();
    }
    void takeSmallJumps (bool on) noexcept
    {
        smallJump = on ? jumpSamples : std::numeric_limits<double>::infinity();
    }
    // A cross-fade is under way: reads must go one by one (each reads two delays or more).
    bool fading() const noexcept { return fadeCount > 0; }
    // A rest skipped the reads while the delay went on moving by itself (a network's noise-modulated taps):
    // the next read starts afresh instead of taking the whole rest's movement for a jump. No fade is under
    // way when a rest begins, since a change's steps and fades settle before the next rest.
    void readsSkipped() noexcept { forgetJump(); }

    // The delay readInterpolated reads once a sample went in since the positions were set: delay limited
    // to 1 to the capacity. With a cursor's readLimited, a block at one delay checks the limits once.
    double limitWritten (double delay) const noexcept
    {
        return limitDelay (delay, static_cast<double> (cap), 1.0);
    }

    void write (double v) noexcept
    {
        writePos = readPos;
        if (viewSize != 0)
            samples[static_cast<std::uint64_t> (writePos)] = v;
    }

    void advance() noexcept
    {
        if (++readPos >= static_cast<std::int64_t> (viewSize))
            readPos = 0;
    }

    class Cursor;

    std::uint64_t capacity() const noexcept { return cap; }
    std::uint64_t size() const noexcept { return viewSize; }
    std::uint64_t storage() const noexcept { return samples.size(); }
    std::int64_t reader() const noexcept { return readPos; }
    std::int64_t writer() const noexcept { return writePos; }

private:
    void setViewSize (std::uint64_t size) noexcept { viewSize = size; }

    void forgetJump() noexcept
    {
        fadeCount = 0;
        lastDelay = std::numeric_limits<double>::quiet_NaN();
    }

    // now: the read at d, already limited, of the `size` slots at `head` (the fades read their other delays
    // there too).
    double fadeJump (double now, double d, const double* slots, std::uint64_t size,
                     std::uint64_t head) noexcept
    {
        // The first read after a preparation or a reset has nothing to fade from (lastDelay is NaN).
        const bool jumped = std::fabs (d - lastDelay) > std::min (jumpRatio * d, smallJump);
        if (fadeCount == 0 && !jumped) [[likely]]
        {
            lastDelay = d;
            return now;
        }
        return fadeRead (now, d, jumped, slots, size, head);
    }

    // fadeJump's read once a fade is under way or begins: out of line and cold, so that the plain read,
    // which every held sample takes, stays as small and quick as it was.
    [[gnu::noinline, gnu::cold]] double fadeRead (double now, double d, bool jumped, const double* slots,
                                                  std::uint64_t size, std::uint64_t head) noexcept
    {
        if (jumped)
        {
            if (fadeCount == maxFades)
                endOldestFade();
            fades[fadeAt (fadeCount++)] = {lastDelay, jumpFadeSamples};
        }
        // What the fades fade from, oldest first: each fade goes from what was played before it towards
        // the delay the next one starts from.
        double before = readWithin (slots, size, head, fades[fadeAt (0)].from);
        for (int k = 1; k < fadeCount; ++k)
        {
            const double start = readWithin (slots, size, head, fades[fadeAt (k)].from);
            before = start + fades[fadeAt (k - 1)].share() * (before - start);
        }
        const double out = now + fades[fadeAt (fadeCount - 1)].share() * (before - now);
        for (int k = 0; k < fadeCount; ++k)
            --fades[fadeAt (k)].left;
        // The oldest fade ended (its share reached 0 above): what it faded to is all that is left of it.
        if (fades[fadeAt (0)].left == 0)
            endOldestFade();
        lastDelay = d;
        return out;
    }

    // The fades are a ring, oldest first from oldestFade.
    static_assert ((maxFades & (maxFades - 1)) == 0, "a power of two, so that the ring wraps with a mask");
    std::size_t fadeAt (int k) const noexcept
    {
        return static_cast<std::size_t> ((oldestFade + k) & (maxFades - 1));
    }
    void endOldestFade() noexcept
    {
        oldestFade = (oldestFade + 1) & (maxFades - 1);
        --fadeCount;
    }

    // One cross-fade: the delay it fades from and the samples it still has to go.
    struct Fade
    {
        double from;
        int left;
        // The old read's share falls from 1 to 0 along a smooth step, whose slope is 0 at both ends: a
        // straight fade would turn on and off in one sample, its corners heard as faint clicks.
        double share() const noexcept
        {
            const double t = static_cast<double> (left) * (1.0 / jumpFadeSamples);
            return t * t * (3.0 - 2.0 * t);
        }
    };

    std::string lineName;
    std::vector<double> samples;
    std::uint64_t viewSize = 0;
    std::uint64_t cap = 2;
    std::int64_t readPos = 0;
    std::int64_t writePos = 0;
    // What every read of a fading line looks at first, together; the fades only once one is under way.
    bool fadesJumps = false;
    int fadeCount = 0;
    double smallJump =
        std::numeric_limits<double>::infinity(); // jumpSamples while the line takes small jumps
    double lastDelay = std::numeric_limits<double>::quiet_NaN();
    std::array<Fade, maxFades> fades{}; // the cross-fades under way
    int oldestFade = 0;
};

// A line's state held in locals for one block: readInterpolated, write and advance with the same results,
// without reloading the line's fields and re-deciding its limits on every sample (a delay network reads
// and writes half a dozen lines per sample). Writes the positions back when it goes.
//
// Threads: the audio thread, while nothing else touches the line.
class DelayLine::Cursor
{
public:
    explicit Cursor (DelayLine& owner) noexcept
        : line (owner), samples (owner.samples.data()), size (owner.viewSize), mask (owner.viewSize - 1),
          longest (static_cast<double> (static_cast<std::int64_t> (owner.cap < size ? owner.cap : size))),
          lowest (owner.readPos != owner.writePos ? 1.0 : 0.0), head (owner.readPos), last (owner.writePos),
          fades (owner.fadesJumps)
    {
        if (size == 0)
        {
            // No storage: every read gives 0 from a slot of zeros and writes go nowhere, as on the line.
            samples = nothing;
            size = 1;
            mask = 0;
            longest = 1.0;
        }
    }

    Cursor (const Cursor&) = delete;
    Cursor& operator= (const Cursor&) = delete;

    ~Cursor()
    {
        line.readPos = head;
        line.writePos = last;
    }

    double read (double delay) const noexcept
    {
        return readWithin (samples, size, static_cast<std::uint64_t> (head), limit (delay));
    }

    // The same read as the line's reader: on a line that fades its jumps, a jump cross-fades (see
    // DelayLine::fadeJumps). Read each such line once a sample. Always inline: a network reads half a
    // dozen lines a sample, where a call for each read costs the core several percent of its time.
    [[gnu::always_inline]] double read (double delay) noexcept
    {
        if (!fades)
            return std::as_const (*this).read (delay);
        const double d = limit (delay);
        const auto at = static_cast<std::uint64_t> (head);
        return line.fadeJump (readWithin (samples, size, at, d), d, samples, size, at);
    }

    // The delay read(delay) reads: within the line's limits at this position.
    double limit (double delay) const noexcept { return limitDelay (delay, longest, lowest); }

    // read for a delay from the line's limitWritten, once the line was written since its positions were set.
    double readLimited (double delay) const noexcept
    {
        return readWithin (samples, size, static_cast<std::uint64_t> (head), delay);
    }

    // A delay from the line's limitWritten that holds over a run, split once (see DelayTap): each read
    // is then what readLimited gives, for two loads and one interpolation.
    DelayTap tapFor (double delay) const noexcept { return tapWithin (size, delay); }

    // The tap's read `ahead` advances from now, provided nothing is written in between that it could
    // reach (a delay above ahead + 1 reaches only samples already written).
    double read (const DelayTap& tap, int ahead = 0) const noexcept
    {
        return readTap (samples, mask,
                        static_cast<std::uint64_t> (head) + static_cast<std::uint64_t> (ahead), tap);
    }

    // How many of the next samples (at most `wanted`) a run at the tap can take in one piece: its reads
    // (two slots a sample, from tapSlots) and its writes (from headSlots) then neither wrap nor meet, so
    // the run reads only what was written before it. The tap is for a delay above `wanted`.
    std::uint64_t runFor (const DelayTap& tap, std::uint64_t wanted) const noexcept
    {
        const std::uint64_t from = (static_cast<std::uint64_t> (head) + tap.slots) & mask;
        const std::uint64_t room = std::min (size - 1 - from, size - static_cast<std::uint64_t> (head));
        return std::min ({wanted, room, tap.slots});
    }

    const double* tapSlots (const DelayTap& tap) const noexcept
    {
        return samples + ((static_cast<std::uint64_t> (head) + tap.slots) & mask);
    }

    double* headSlots() const noexcept { return samples + head; }

    // Moves on over `count` samples (at least 1) that a run wrote at headSlots.
    void skip (std::uint64_t count) noexcept
    {
        last = head + static_cast<std::int64_t> (count) - 1;
        head = static_cast<std::int64_t> (static_cast<std::uint64_t> (last + 1) & mask);
        lowest = head != last ? 1.0 : 0.0;
    }

    void write (double v) noexcept
    {
        last = head;
        if (samples != nothing)
            samples[static_cast<std::uint64_t> (head)] = v;
    }

    // Positions stay below the view size, so wrapping is the mask. A written line reads at least 1 back.
    void advance() noexcept
    {
        head = static_cast<std::int64_t> (static_cast<std::uint64_t> (head + 1) & mask);
        lowest = head != last ? 1.0 : 0.0;
    }

private:
    static inline double nothing[1] = {0.0};

    DelayLine& line;
    double* samples;
    std::uint64_t size, mask;
    double longest, lowest;
    std::int64_t head, last;
    bool fades;
};

} // namespace RNBO
