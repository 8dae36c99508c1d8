#pragma once

#include <array>
#include <cstdint>
#include <optional>

// Random numbers of the patch: the xoshiro256+ generator that every noise and random object owns a copy
// of, its seeding, and the one process-wide state that spreads the objects' seeds.
namespace RNBO
{

// 2^-52: scales a generator's 53 high bits into [0, 2).
inline constexpr double eps = 0x1p-52;

// Four state words s0..s3 of a xoshiro256+ generator.
using XoshiroState = std::array<std::uint64_t, 4>;

// Fills the four words from a seed: seed x 1e6 wrapped to 64 bits, then chained splitmix64 rounds.
// Any thread; no state.
void xoshiroSeed (double seed, XoshiroState& state) noexcept;

// One xoshiro256+ step: returns s0 + s3 as they stand, then advances the state. Real-time safe.
inline std::uint64_t xoshiroStep (XoshiroState& s) noexcept
{
    const std::uint64_t x = s[0] + s[3];
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = (s[3] << 45) | (s[3] >> 19);
    return x;
}

// The 53 high bits of a step's output moved to [-1, 1).
inline double xoshiroSigned (std::uint64_t x) noexcept
{
    return static_cast<double> (x >> 11) * eps - 1.0;
}

// Draws from the process-wide state shared by every processor (or the open SeedingScope's): a value in
// [0, 1].
// Patch set-up code on any thread (guarded by a lock: never call from the audio thread).
double xoshiroNext();

// The C library's processor clock as an unsigned 32-bit count (or the reading a test pinned).
// Seeds of patch objects add it so that runs started at different times differ. Any thread.
std::uint32_t processorClockTicks() noexcept;

// Seeds the generator of one noise or random object at set-up: xoshiroSeed of (offset + the clock
// reading + 10000 x one shared draw), so objects seeded within one clock tick still differ.
// Patch set-up code on any thread (draws from the shared state: never from the audio thread).
void seedPatchGenerator (double offset, XoshiroState& state);

// While one is open on a thread, seeds drawn on that thread come from the given state instead of the
// shared one, and the clock reads 0 (unless a test pinned it): a patch instance that seeds its objects
// inside one, from a state it sets to a fixed seed first, seeds them alike every time, so the same input
// renders the same output. Scopes nest; each restores the one it replaced. Not copyable.
class SeedingScope
{
public:
    explicit SeedingScope (XoshiroState& state) noexcept;
    ~SeedingScope();
    SeedingScope (const SeedingScope&) = delete;
    SeedingScope& operator= (const SeedingScope&) = delete;

private:
    XoshiroState* replaced;
};

// Hooks that make runs reproducible, for tests only: they affect every processor in the process.
namespace PatchRandomTesting
{
// Reseeds the shared state as load time does, but from a chosen seed.
void seedShared (double seed);
// Makes processorClockTicks() return this reading; std::nullopt reads the real clock again.
void pinClock (std::optional<std::uint32_t> ticks) noexcept;
} // namespace PatchRandomTesting

} // namespace RNBO
