#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A process as the system lists it.
struct ProcessEntry
{
    pid_t pid = 0, parent = 0, group = 0;
    char state = '?'; // 'Z': it has exited and waits for its parent to reap it
    std::string command;
    double cpuSeconds = 0.0; // user and system time used so far
    unsigned long long startTicks = 0; // when it started, in clock ticks since boot
    unsigned long flags = 0;           // the kernel's flags of its main thread
};

// The process as the system lists it now; none when it is gone.
std::optional<ProcessEntry> processEntry (pid_t pid);

// Whether the process has had its end, or is gone: it is exiting or has exited, or a SIGKILL waits for it
// (sent to a stopped process, it wakes it to end it).
bool hasItsEnd (pid_t pid);

// Every process the system lists.
std::vector<ProcessEntry> allProcesses();

// The processes whose parent is this one (the plug-in's web view runs in one it starts).
std::vector<pid_t> childProcesses();

// The newest child of this process running `command` that has not exited; 0 when there is none. Others
// may be there too: ended ones not yet reaped, or ones a host started for itself.
pid_t newestRunningChild (const std::string& command);

// The processes of a group.
std::vector<ProcessEntry> groupProcesses (pid_t group);

// Every process below this one (children, theirs, and so on), as they are now.
std::vector<ProcessEntry> descendantProcesses();
