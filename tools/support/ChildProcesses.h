#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The processes whose parent is this one (the plug-in's web view runs in one it forks).
std::vector<pid_t> childProcesses();

// A process as /proc shows it: its command name and the processor time it has used so far.
struct ProcessTimes
{
    pid_t pid = 0;
    std::string command;
    double cpuSeconds = 0.0; // user and system time
};

// Every process below this one (children, theirs, and so on), as they are now.
std::vector<ProcessTimes> descendantProcesses();
