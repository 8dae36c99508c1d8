/*
 * Counts the calling thread's heap allocations while a probe is alive. A thread-local flag and
 * counter hold the state. The replaced malloc family calls note() and then forwards to glibc, and
 * note() raises the counter only while the flag is set. Under the address sanitizer the
 * replacements are left out and available() says false.
 */
#include "AllocationProbe.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// Thread-local, so allocations on other threads never touch this thread's flag or count.
thread_local bool counting = false;
thread_local int allocations = 0;

void note() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

// Starting a probe zeroes the thread's count, so count() covers only allocations since the latest
// probe began.
AllocationProbe::AllocationProbe()
{
    allocations = 0;
    counting = true;
}

AllocationProbe::~AllocationProbe()
{
    counting = false;
}

int AllocationProbe::count() const
{
    return allocations;
}

#if defined(__SANITIZE_ADDRESS__)

bool AllocationProbe::available()
{
    return false;
}

#else

bool AllocationProbe::available()
{
    return true;
}

// glibc's own allocator under its internal names: the replacements below count and forward to it, so
// memory from either side may be freed by glibc's free.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    // Each call counts once, before forwarding and whatever glibc then returns.
    void* malloc (std::size_t size)
    {
        note();
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }
    void* realloc (void* p, std::size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }
    void* memalign (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result == nullptr ? 12 /* ENOMEM */ : 0;
    }
}

#endif
