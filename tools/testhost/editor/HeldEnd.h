#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace testhost
{

// Holds back the end of a killed web view, as a loaded machine's slow one was: a process of its own traces
// the web view's program, and a traced process that has ended is neither reaped nor seen as ended by its
// parent until its tracer lets go of it. The tracer lets go at the time holdAtMost() gives it or when
// letGo() is called, whichever comes first, or as soon as the program has ended when that is later (at once
// if it is given no time), so the end comes no later than the system's own would.
//
// Every wait of either side is bounded (HeldEnd.cpp says how long), so a plug-in that hangs fails its test
// instead of hanging it: the tracer gives up on a program that has not ended, and the host kills a tracer
// that has not let go. The two talk over a socket pair written with MSG_NOSIGNAL: a tracer that has gone
// (refused by ptrace, or given up) must not end the host with SIGPIPE. Message thread.
class HeldEnd
{
public:
    explicit HeldEnd (pid_t program);
    ~HeldEnd();
    HeldEnd (const HeldEnd&) = delete;
    HeldEnd& operator= (const HeldEnd&) = delete;

    // Sets the latest time the tracer lets go: `ms` from now.
    void holdAtMost (int ms);

    // Lets go now, if the time set has not come yet.
    void letGo();

    // Waits for the tracer to let go (tracerBoundMs at most, then kills it). Empty when it held the program
    // from before its end until the time set; otherwise why not, in a few words.
    std::string ended();

    // How many descriptors (sockets and pipes) the tracer shared with this process once it traced, -1 when
    // it did not: one end of the web view's socket among them would keep it open for the web view through
    // the hold.
    int sharedWithHost() const noexcept { return shared; }

private:
    void closeLink();
    // Reaps the tracer, killing it once its time is up. Its status; none when it had to be killed.
    std::optional<int> reapTracer();

    pid_t tracer = 0;
    int link = -1;
    int shared = -1; // not looked at: the tracer did not trace
    bool held = false;
    bool lostTracer = false;
    std::string failure;
};

} // namespace testhost
