#include "HeldEnd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <set>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace testhost
{
namespace
{
constexpr int answerBoundMs = 10000, endBoundMs = 10000, tracerBoundMs = 15000;
constexpr int tracerLink = 3; // the tracer's end of the socket pair, in the tracer
constexpr int exitRefused = 1, exitNotEnded = 2, exitNoTime = 3, exitFailed = 4;

// Receives exactly `size` bytes within `ms`; false on a timeout, an error or the other end gone.
bool receiveWithin (int from, void* into, size_t size, int ms)
{
    pollfd readable{from, POLLIN, 0};
    if (poll (&readable, 1, ms) != 1)
        return false;
    return recv (from, into, size, MSG_WAITALL) == static_cast<ssize_t> (size);
}

// What Yama (when the kernel has it) lets a plain user trace, for the refusal's reason.
std::string ptraceScope()
{
    std::ifstream file ("/proc/sys/kernel/yama/ptrace_scope");
    int scope = -1;
    if (!(file >> scope))
        return "the kernel has no Yama; is something else refusing ptrace?";
    return "kernel.yama.ptrace_scope is " + std::to_string (scope) +
           (scope >= 1 ? ": a plain user may trace only its own descendants there" : "");
}

// The sockets and pipes open in `process` that this process has open too.
int sharedDescriptors (pid_t process)
{
    std::set<std::string> ours;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
        ours.insert (std::filesystem::read_symlink (entry.path(), error).string());
    int count = 0;
    const auto folder = std::filesystem::path ("/proc") / std::to_string (process) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator (folder, error))
    {
        const auto target = std::filesystem::read_symlink (entry.path(), error).string();
        count += (target.starts_with ("socket:") || target.starts_with ("pipe:")) && ours.contains (target)
                     ? 1
                     : 0;
    }
    return count;
}

// In the forked tracer, before anything else: holds nothing of the host's but its end of the socket
// pair (as tracerLink), and its standard streams on /dev/null, so that the web view sees its socket
// close and whoever reads the host's output sees its end when the host ends. Async-signal-safe calls
// only, as after any fork of a process with threads.
void keepOnly (int link)
{
    if (dup2 (link, tracerLink) != tracerLink)
        _exit (exitFailed);
    close_range (tracerLink + 1, ~0U, 0);
    const int nothing = open ("/dev/null", O_RDWR);
    for (int stream = 0; stream < 3; ++stream)
        if (nothing != stream)
            dup2 (nothing, stream);
    if (nothing > 2)
        close (nothing);
}

// Now on the monotonic clock, in nanoseconds.
long long nowNs()
{
    timespec now{};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// In the forked tracer: lets each stop of the program pass (its signals delivered) without taking its
// end, endBoundMs at most, then waits for the time to let go and until then, or until the host lets go
// first (its end of the socket pair closes). 0 once it has.
int holdUntilEnded (pid_t program)
{
    const auto giveUp = nowNs() + endBoundMs * 1000000LL;
    for (;;)
    {
        siginfo_t info{};
        if (waitid (P_PID, static_cast<id_t> (program), &info,
                    WEXITED | WSTOPPED | WNOHANG | WNOWAIT | __WALL) != 0)
            return exitFailed;
        if (info.si_pid == 0) // nothing to report yet
        {
            if (nowNs() > giveUp)
                return exitNotEnded;
            const timespec pause{0, 1000000};
            nanosleep (&pause, nullptr);
            continue;
        }
        if (info.si_code != CLD_TRAPPED && info.si_code != CLD_STOPPED)
            break;
        // Takes the stop only, never the end.
        if (waitid (P_PID, static_cast<id_t> (program), &info, WSTOPPED | WNOHANG | __WALL) != 0)
            return exitFailed;
        // A signal's stop carries the signal; an event's carries it with the event above the low byte.
        const int signal = info.si_status > 0xff ? 0 : info.si_status;
        ptrace (PTRACE_CONT, program, nullptr, reinterpret_cast<void*> (static_cast<intptr_t> (signal)));
    }
    long long until = 0;
    if (!receiveWithin (tracerLink, &until, sizeof until, endBoundMs))
        return exitNoTime;
    for (;;)
    {
        const auto leftNs = until - nowNs();
        if (leftNs <= 0)
            return 0;
        pollfd host{tracerLink, POLLIN, 0};
        const auto ready = poll (&host, 1, static_cast<int> ((leftNs + 999999) / 1000000));
        if (ready > 0)
            return 0; // the host let go (closed its end)
        if (ready < 0 && errno != EINTR)
            return exitFailed;
    }
}

} // namespace

HeldEnd::HeldEnd (pid_t program)
{
    if (program == 0)
    {
        failure = "no web view's program to hold";
        return;
    }
    int channel[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
    {
        failure = "no socket pair for the tracer: " + std::string (std::strerror (errno));
        return;
    }
    tracer = fork();
    if (tracer == 0)
    {
        keepOnly (channel[1]);
        const bool seized = ptrace (PTRACE_SEIZE, program, nullptr, nullptr) == 0;
        const int answer = seized ? 0 : errno;
        [[maybe_unused]] const auto sent = send (tracerLink, &answer, sizeof answer, MSG_NOSIGNAL);
        _exit (seized ? holdUntilEnded (program) : exitRefused);
    }
    close (channel[1]);
    link = channel[0];
    if (tracer < 0)
    {
        failure = "no tracer: fork failed: " + std::string (std::strerror (errno));
        tracer = 0;
        return;
    }
    int answer = -1;
    if (!receiveWithin (link, &answer, sizeof answer, answerBoundMs))
        failure = "the tracer did not say within " + std::to_string (answerBoundMs) + " ms whether it traces";
    else if (answer != 0)
        failure = "PTRACE REFUSED: this host may not trace the web view's program (" +
                  std::string (std::strerror (answer)) + "; " + ptraceScope() + ")";
    else
        shared = sharedDescriptors (tracer);
}

void HeldEnd::holdAtMost (int ms)
{
    timespec now{};
    clock_gettime (CLOCK_MONOTONIC, &now);
    const long long until = (now.tv_sec + ms / 1000) * 1000000000LL + now.tv_nsec + (ms % 1000) * 1000000LL;
    held = failure.empty() && link >= 0 && send (link, &until, sizeof until, MSG_NOSIGNAL) == sizeof until;
}

void HeldEnd::letGo()
{
    closeLink();
}

std::string HeldEnd::ended()
{
    closeLink();
    const auto status = reapTracer();
    if (!failure.empty())
        return failure;
    if (lostTracer)
        return "the tracer was reaped by someone else";
    if (!status.has_value())
        return "the tracer had not let go after " + std::to_string (tracerBoundMs) + " ms, and was killed";
    if (!held)
        return "the tracer was given no time to hold until";
    if (!WIFEXITED (*status))
        return "the tracer ended by signal " + std::to_string (WTERMSIG (*status));
    switch (WEXITSTATUS (*status))
    {
    case 0:
        return {};
    case exitNotEnded:
        return "the web view's program had not ended " + std::to_string (endBoundMs) +
               " ms after it was traced";
    case exitNoTime:
        return "the tracer was told no time to hold until";
    default:
        return "the tracer failed (" + std::to_string (WEXITSTATUS (*status)) + ")";
    }
}

HeldEnd::~HeldEnd()
{
    closeLink();
    reapTracer();
}

void HeldEnd::closeLink()
{
    if (link >= 0)
        close (link);
    link = -1;
}

std::optional<int> HeldEnd::reapTracer()
{
    if (tracer <= 0)
        return std::nullopt;
    const auto pid = std::exchange (tracer, 0);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (tracerBoundMs);
    while (std::chrono::steady_clock::now() < end)
    {
        const auto reaped = waitpid (pid, &status, WNOHANG);
        if (reaped == pid)
            return status;
        if (reaped < 0)
        {
            lostTracer = true;
            return std::nullopt;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    kill (pid, SIGKILL);
    for (int look = 0; look < 1000 && waitpid (pid, &status, WNOHANG) == 0; ++look)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return std::nullopt;
}

} // namespace testhost
