#pragma once

// The lock-free queues of the runtime: Debian's header-only moodycamel reader-writer queue, included through
// here, and a bounded multi-producer queue of our own (BoundedQueue, below).
//
// Under GCC's thread sanitizer this switches on the reader-writer queue's own happens-before annotations.
// The queue hands an element over with standalone fences, which the sanitizer does not model; the library
// annotates them for the sanitizer, but detects it only where __has_feature exists (clang). Without the
// annotations every correct hand-over between the audio thread and the release thread reads as a race.
#if defined(__SANITIZE_THREAD__) && !defined(__has_feature) && !defined(AE_TSAN_ANNOTATE_RELEASE)
namespace moodycamel
{
inline int ae_tsan_global;
}
extern "C" void AnnotateHappensBefore (const char*, int, void*);
extern "C" void AnnotateHappensAfter (const char*, int, void*);
#define AE_TSAN_ANNOTATE_RELEASE()                                                                           \
    AnnotateHappensBefore (__FILE__, __LINE__, static_cast<void*> (&::moodycamel::ae_tsan_global))
#define AE_TSAN_ANNOTATE_ACQUIRE()                                                                           \
    AnnotateHappensAfter (__FILE__, __LINE__, static_cast<void*> (&::moodycamel::ae_tsan_global))
#endif

#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>

namespace RNBO
{

// A bounded multi-producer, single-consumer queue (after Vyukov's bounded queue): a ring of slots, each with
// a sequence number that says whose turn it is. All storage is made at construction, so a producer never
// allocates, whatever thread it is on and however many threads produce; a full queue refuses.
// Producers: any thread, lock-free. A producer claims a slot (one compare-and-swap on the tail), fills it and
// publishes it. Consumer: one thread at a time (handed over with a happens-before, as the patch lock does).
// A producer paused between its claim and its publish holds back the slots after it (the consumer stops at
// the first unpublished slot) until it resumes: a delay, never a loss. Slots are taken in claim order, which
// is not the producers' order of any other kind: items carry their own order where it matters.
template <typename T> class BoundedQueue
{
public:
    // capacity: a power of two.
    explicit BoundedQueue (std::size_t capacity) : mask (capacity - 1), slots (new Slot[capacity])
    {
        if (capacity == 0 || (capacity & mask) != 0)
            throw std::invalid_argument ("a bounded queue's capacity must be a power of two");
        for (std::size_t i = 0; i < capacity; ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    // Any thread. False when the queue is full (nothing queued).
    bool try_enqueue (const T& item) noexcept
    {
        auto position = tail.load (std::memory_order_relaxed);
        for (;;)
        {
            Slot& slot = slots[position & mask];
            const auto sequence = slot.sequence.load (std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t> (sequence - position);
            if (lead == 0)
            {
                if (tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slot.item = item;
                    slot.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (lead < 0)
                return false; // the slot a lap behind is not consumed yet: full
            else
                position = tail.load (std::memory_order_relaxed);
        }
    }

    // Consumer. False when the next slot is empty or not published yet.
    bool try_dequeue (T& item) noexcept
    {
        const auto position = head.load (std::memory_order_relaxed);
        Slot& slot = slots[position & mask];
        if (slot.sequence.load (std::memory_order_acquire) != position + 1)
            return false;
        item = slot.item;
        slot.sequence.store (position + mask + 1, std::memory_order_release);
        head.store (position + 1, std::memory_order_relaxed);
        return true;
    }

    // Consumer: each published item not consumed yet, in slot order, left in place (the ones behind an
    // unpublished slot included). Only the consumer frees a slot, so what it sees stays put meanwhile.
    template <typename Visit> void forEachPublished (Visit&& visit) const
    {
        const auto end = tail.load (std::memory_order_acquire);
        for (auto position = head.load (std::memory_order_relaxed); position != end; ++position)
        {
            const Slot& slot = slots[position & mask];
            if (slot.sequence.load (std::memory_order_acquire) == position + 1)
                visit (slot.item);
        }
    }

    // Any thread: claimed and not consumed yet (exact when nothing moves meanwhile).
    std::size_t size_approx() const noexcept
    {
        const auto consumed = head.load (std::memory_order_relaxed);
        const auto claimed = tail.load (std::memory_order_relaxed);
        return claimed > consumed ? claimed - consumed : 0;
    }

private:
    struct Slot
    {
        std::atomic<std::size_t> sequence{0}; // == position: free for it; position + 1: published
        T item{};
    };
    const std::size_t mask;
    std::unique_ptr<Slot[]> slots;
    alignas (64) std::atomic<std::size_t> tail{0}; // next position to claim
    alignas (64) std::atomic<std::size_t> head{0}; // next position to consume
};

} // namespace RNBO
