// Preloaded into a host (LD_PRELOAD): ptrace refuses to attach, with EPERM, as it does for a plain user
// under Yama's ptrace_scope 1 or more when the process to trace is not a descendant of the tracer. Every
// other request goes to the system's ptrace.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sys/ptrace.h>
#include <sys/types.h>

extern "C" __attribute__ ((visibility ("default"))) long ptrace (enum __ptrace_request request, ...)
{
    va_list arguments;
    va_start (arguments, request);
    const auto pid = va_arg (arguments, pid_t);
    auto* address = va_arg (arguments, void*);
    auto* data = va_arg (arguments, void*);
    va_end (arguments);
    if (request == PTRACE_SEIZE || request == PTRACE_ATTACH)
    {
        errno = EPERM;
        return -1;
    }
    using Ptrace = long (*) (enum __ptrace_request, pid_t, void*, void*);
    static const auto system = reinterpret_cast<Ptrace> (dlsym (RTLD_NEXT, "ptrace"));
    if (system == nullptr)
    {
        errno = ENOSYS;
        return -1;
    }
    return system (request, pid, address, data);
}
