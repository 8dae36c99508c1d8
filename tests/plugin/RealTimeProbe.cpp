/*
 * Counts, per thread, the heap allocations, mutex locks and waking or sleeping system calls made
 * while a RealTimeProbe is alive. The test program defines its own malloc family, mutex,
 * condition-variable, write, yield and sleep functions. Each one bumps a thread-local counter
 * through note and then forwards to the C library. Allocation forwards to glibc's internal __libc_
 * entry points; the other functions forward to pointers found once with dlsym. Builds with the
 * address or thread sanitizer compile only an available() that returns false, and none of the
 * replacements.
 */
#include "RealTimeProbe.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace
{
// All four are thread_local, so a probe sees only what its own thread does while other threads
// keep allocating and locking uncounted.
thread_local bool counting = false;
thread_local int allocationCount = 0;
thread_local int lockCount = 0;
thread_local int systemCallCount = 0;

// A call is counted only while the calling thread's flag is set, so anything done outside a
// probe's lifetime costs nothing in the counts.
[[maybe_unused]] void note (int& count) noexcept // unused where a sanitizer keeps its allocator
{
    if (counting)
        ++count;
}
} // namespace

// The counts start from zero with each probe, so probes on one thread do not nest: an inner probe
// resets the counts and its destructor stops counting for the outer one too.
RealTimeProbe::RealTimeProbe()
{
    allocationCount = 0;
    lockCount = 0;
    systemCallCount = 0;
    counting = true;
}

// The counts keep their values after counting stops, until the next probe on this thread resets
// them.
RealTimeProbe::~RealTimeProbe()
{
    counting = false;
}

int RealTimeProbe::allocations() const
{
    return allocationCount;
}

int RealTimeProbe::locks() const
{
    return lockCount;
}

int RealTimeProbe::systemCalls() const
{
    return systemCallCount;
}

// The sanitizers' allocators own every block their free() takes: counting replacements forwarding to
// glibc's would hand them blocks they never made.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

bool RealTimeProbe::available()
{
    return false;
}

#else

bool RealTimeProbe::available()
{
    return true;
}

namespace
{
// The C library's own functions, looked up once before main (dlsym may allocate and lock itself).
template <typename Function> Function next (const char* name) noexcept
{
    // RTLD_NEXT resolves to the next definition after this program's own, so the pointers reach
    // the C library's functions rather than the replacements below.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using LockFunction = int (*) (pthread_mutex_t*);
using WriteFunction = ssize_t (*) (int, const void*, size_t);
using YieldFunction = int (*)();
using SleepFunction = int (*) (const timespec*, timespec*);
using ClockSleepFunction = int (*) (clockid_t, int, const timespec*, timespec*);
using SignalFunction = int (*) (pthread_cond_t*);
using WaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*);
using TimedWaitFunction = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);

// Every member is looked up when the single Originals object is built, so the replacements never
// call dlsym themselves.
struct Originals
{
    LockFunction lock = next<LockFunction> ("pthread_mutex_lock");
    LockFunction tryLock = next<LockFunction> ("pthread_mutex_trylock");
    WriteFunction write = next<WriteFunction> ("write");
    YieldFunction yield = next<YieldFunction> ("sched_yield");
    SleepFunction sleep = next<SleepFunction> ("nanosleep");
    ClockSleepFunction clockSleep = next<ClockSleepFunction> ("clock_nanosleep");
    SignalFunction signal = next<SignalFunction> ("pthread_cond_signal");
    SignalFunction broadcast = next<SignalFunction> ("pthread_cond_broadcast");
    WaitFunction wait = next<WaitFunction> ("pthread_cond_wait");
    TimedWaitFunction timedWait = next<TimedWaitFunction> ("pthread_cond_timedwait");
};

// The function-local static is built on its first call and shared by all threads afterwards.
const Originals& originals()
{
    static const Originals functions;
    return functions;
}

// Calling originals() during static initialisation builds the lookup table before main, so its
// dlsym calls never happen inside a replacement or while a probe is counting.
[[maybe_unused]] const bool originalsFound = (originals(), true);
} // namespace

// glibc's allocator under its internal names: the replacements below count and forward to it, so
// memory from either side may be freed by glibc's free.
extern "C"
{
    // The replacements call these internal names rather than malloc and its kin, so forwarding
    // does not re-enter the counting versions.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    // Only allocations are replaced; free is left to glibc, which takes every block because every
    // block came from glibc's own allocator.
    void* malloc (std::size_t size)
    {
        note (allocationCount);
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size)
    {
        note (allocationCount);
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, std::size_t size)
    {
        note (allocationCount);
        return __libc_realloc (p, size);
    }
    void* memalign (std::size_t alignment, std::size_t size)
    {
        note (allocationCount);
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note (allocationCount);
        // aligned_alloc is served by the same internal memalign as memalign.
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note (allocationCount);
        *result = __libc_memalign (alignment, size);
        // Failure is reported as an error code rather than through errno, and the result pointer
        // is written even when it is null.
        return *result == nullptr ? 12 /* ENOMEM */ : 0;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        note (lockCount);
        return originals().lock (mutex);
    }
    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        // A trylock counts as a lock whether or not it gets the mutex.
        note (lockCount);
        return originals().tryLock (mutex);
    }
    int pthread_cond_signal (pthread_cond_t* condition)
    {
        // Signalling, broadcasting and waiting on a condition variable are counted with the system
        // calls, not with the locks.
        note (systemCallCount);
        return originals().signal (condition);
    }
    int pthread_cond_broadcast (pthread_cond_t* condition)
    {
        note (systemCallCount);
        return originals().broadcast (condition);
    }
    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        note (systemCallCount);
        return originals().wait (condition, mutex);
    }
    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
    {
        note (systemCallCount);
        return originals().timedWait (condition, mutex, until);
    }

    // A JUCE message post on Linux wakes the message loop with write().
    ssize_t write (int fd, const void* data, size_t size)
    {
        // Every write on a counting thread is counted, whatever the file descriptor.
        note (systemCallCount);
        return originals().write (fd, data, size);
    }
    int sched_yield()
    {
        // Yielding and both sleep calls are counted, since each gives up the thread's time slice.
        note (systemCallCount);
        return originals().yield();
    }
    int nanosleep (const timespec* duration, timespec* remaining)
    {
        note (systemCallCount);
        return originals().sleep (duration, remaining);
    }
    int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* remaining)
    {
        note (systemCallCount);
        return originals().clockSleep (clock, flags, duration, remaining);
    }
}

#endif
