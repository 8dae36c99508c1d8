#pragma once

#include <csignal>

namespace ZK
{

// Blocks SIGPIPE on the calling thread while it lives, so that a write to a pipe whose reader has gone
// fails with EPIPE instead of ending the process. The SIGPIPE such a write raised meanwhile is consumed
// when it ends; one that was pending before, one sent to the whole process, and any on a thread that had
// SIGPIPE blocked already (a host collecting it with sigwait) are left pending. The process's signal disposition belongs to the host and is
// never touched. Ends on the thread that made it; nested blocks end in reverse order.
class SigpipeBlock
{
public:
    SigpipeBlock();
    ~SigpipeBlock();

    SigpipeBlock (const SigpipeBlock&) = delete;
    SigpipeBlock& operator= (const SigpipeBlock&) = delete;

private:
    const SigpipeBlock* const outer;
    sigset_t previousMask;
    bool wasPending = false;
    bool blockedByHost = false;
};

} // namespace ZK
