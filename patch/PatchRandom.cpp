#include "patch/PatchRandom.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>

namespace RNBO
{
namespace
{
constexpr double twoPow63 = 0x1p63;
constexpr double twoPow64 = 0x1p64;

// seed x 1e6 truncated toward zero and wrapped modulo 2^64. Done by hand because converting a
// negative or too large double to an unsigned integer is undefined. NaN and infinities give 0.
std::uint64_t seedWord (double seed) noexcept
{
    const double product = std::trunc (seed * 1000000.0);
    if (!std::isfinite (product))
        return 0;
    const double wrapped = std::fmod (product, twoPow64); // exact; magnitude below 2^64
    if (wrapped >= 0.0)
        return wrapped >= twoPow63
                   ? static_cast<std::uint64_t> (wrapped - twoPow63) + (std::uint64_t{1} << 63)
                   : static_cast<std::uint64_t> (wrapped);
    const double magnitude = -wrapped;
    const std::uint64_t m = magnitude >= twoPow63
                                ? static_cast<std::uint64_t> (magnitude - twoPow63) + (std::uint64_t{1} << 63)
                                : static_cast<std::uint64_t> (magnitude);
    return std::uint64_t{0} - m;
}

// The state every processor draws from. Processors may be constructed on several threads at once,
// so draws are serialised; they happen only while patches are set up.
struct SharedRandom
{
    std::mutex lock;
    XoshiroState state{};

    SharedRandom() { xoshiroSeed (static_cast<double> (processorClockTicks()), state); }

    static SharedRandom& instance()
    {
        static SharedRandom shared;
        return shared;
    }
};

// The state of the SeedingScope open on this thread, if any.
thread_local XoshiroState* scopedState = nullptr;

// -1: not pinned. Otherwise the pinned 32-bit reading.
std::atomic<std::int64_t> pinnedClock{-1};

// Seed at library load, as the patch expects, rather than at the first draw.
[[maybe_unused]] const bool seededAtLoad = (SharedRandom::instance(), true);
} // namespace

void xoshiroSeed (double seed, XoshiroState& state) noexcept
{
    std::uint64_t w = seedWord (seed);
    for (auto& word : state)
    {
        w += 0x9E3779B97F4A7C15ull;
        w = (w ^ (w >> 30)) * 0xBF58476D1CE4E5B9ull;
        w = (w ^ (w >> 27)) * 0x94D049BB133111EBull;
        w ^= w >> 31;
        word = w;
    }
}

double xoshiroNext()
{
    if (scopedState != nullptr)
        return std::fabs (xoshiroSigned (xoshiroStep (*scopedState)));
    auto& shared = SharedRandom::instance();
    const std::lock_guard guard{shared.lock};
    return std::fabs (xoshiroSigned (xoshiroStep (shared.state)));
}

void seedPatchGenerator (double offset, XoshiroState& state)
{
    const double clockReading = static_cast<double> (processorClockTicks());
    xoshiroSeed (offset + clockReading + 10000.0 * xoshiroNext(), state);
}

std::uint32_t processorClockTicks() noexcept
{
    const std::int64_t pinned = pinnedClock.load (std::memory_order_relaxed);
    if (pinned >= 0)
        return static_cast<std::uint32_t> (pinned);
    if (scopedState != nullptr)
        return 0;
    return static_cast<std::uint32_t> (std::clock());
}

SeedingScope::SeedingScope (XoshiroState& state) noexcept : replaced (scopedState)
{
    scopedState = &state;
}

SeedingScope::~SeedingScope()
{
    scopedState = replaced;
}

namespace PatchRandomTesting
{
void seedShared (double seed)
{
    auto& shared = SharedRandom::instance();
    const std::lock_guard guard{shared.lock};
    xoshiroSeed (seed, shared.state);
}

void pinClock (std::optional<std::uint32_t> ticks) noexcept
{
    pinnedClock.store (ticks ? static_cast<std::int64_t> (*ticks) : -1, std::memory_order_relaxed);
}
} // namespace PatchRandomTesting

} // namespace RNBO
