#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ZK
{

// A queue of at most Capacity values from one producer to one consumer that keeps the newest: when the
// consumer falls behind, the producer overwrites the oldest values instead of growing or waiting.
//
// Threads: push on one producer thread (never allocates, never waits); takeAll on one consumer thread.
template <typename T, std::size_t Capacity> class NewestValues
{
    static_assert (std::atomic<T>::is_always_lock_free);

public:
    static constexpr std::size_t capacity = Capacity;

    void push (T value) noexcept
    {
        const auto index = written.load (std::memory_order_relaxed);
        // Announce the slot before overwriting it, so a reader that sees the new value also sees the
        // announcement and discards what it read from that slot.
        begun.store (index + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        slots[index % Capacity].store (value, std::memory_order_relaxed);
        written.store (index + 1, std::memory_order_release);
    }

    // Appends every queued value to dest, oldest first, and empties the queue. May allocate.
    void takeAll (std::vector<T>& dest)
    {
        const auto end = written.load (std::memory_order_acquire);
        const std::uint64_t overwritten = end > Capacity ? end - Capacity : 0;
        const auto first = std::max ({taken, overwritten, dropBefore.load (std::memory_order_acquire)});

        const auto oldSize = dest.size();
        for (auto i = first; i < end; ++i)
            dest.push_back (slots[i % Capacity].load (std::memory_order_relaxed));

        std::atomic_thread_fence (std::memory_order_acquire);
        const auto announced = begun.load (std::memory_order_relaxed);
        const std::uint64_t stillValid = announced > Capacity ? announced - Capacity : 0;
        if (stillValid > first && end > first)
        {
            const auto lost = std::min<std::uint64_t> (stillValid - first, end - first);
            dest.erase (dest.begin() + static_cast<std::ptrdiff_t> (oldSize),
                        dest.begin() + static_cast<std::ptrdiff_t> (oldSize + lost));
        }
        taken = std::max (taken, end);
    }

    // Forgets every value queued so far. Producer thread only.
    void dropQueued() noexcept
    {
        dropBefore.store (written.load (std::memory_order_relaxed), std::memory_order_release);
    }

private:
    std::array<std::atomic<T>, Capacity> slots{};
    std::atomic<std::uint64_t> begun{0};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> dropBefore{0};
    std::uint64_t taken = 0; // consumer's own
};

} // namespace ZK
