#include "tools/support/ChildProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

std::vector<ProcessEntry> allProcesses()
{
    std::vector<ProcessEntry> processes;
    const double ticksPerSecond = static_cast<double> (sysconf (_SC_CLK_TCK));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses, so read after
        // the last.
        std::string stat;
        try
        {
            std::ifstream file (entry.path() / "stat");
            stat.assign ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        }
        catch (const std::ios_base::failure&)
        {
            continue; // it went between the listing and the read (the stream library throws then)
        }
        const auto open = stat.find ('(');
        const auto close = stat.rfind (')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream fields (stat.substr (close + 1));
        ProcessEntry process;
        process.pid = static_cast<pid_t> (std::stol (name));
        process.command = stat.substr (open + 1, close - open - 1);
        if (!(fields >> process.state >> process.parent >> process.group))
            continue;
        // Fields 6 to 13, then utime and stime (fields 14 and 15, in clock ticks).
        std::string skipped;
        for (int field = 6; field <= 13; ++field)
            fields >> skipped;
        long long user = 0, system = 0;
        fields >> user >> system;
        process.cpuSeconds = static_cast<double> (user + system) / ticksPerSecond;
        // Fields 16 to 21, then starttime (field 22).
        for (int field = 16; field <= 21; ++field)
            fields >> skipped;
        fields >> process.startTicks;
        processes.push_back (std::move (process));
    }
    return processes;
}

std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> children;
    for (const auto& process : allProcesses())
        if (process.parent == getpid())
            children.push_back (process.pid);
    return children;
}

pid_t newestRunningChild (const std::string& command)
{
    const ProcessEntry* newest = nullptr;
    const auto processes = allProcesses();
    for (const auto& process : processes)
        if (process.parent == getpid() && process.state != 'Z' && process.command == command &&
            (newest == nullptr || process.startTicks > newest->startTicks ||
             (process.startTicks == newest->startTicks && process.pid > newest->pid)))
            newest = &process;
    return newest != nullptr ? newest->pid : 0;
}

std::vector<ProcessEntry> groupProcesses (pid_t group)
{
    std::vector<ProcessEntry> members;
    for (const auto& process : allProcesses())
        if (process.group == group)
            members.push_back (process);
    return members;
}

std::vector<ProcessEntry> descendantProcesses()
{
    const auto processes = allProcesses();
    std::vector<pid_t> below{getpid()};
    std::vector<ProcessEntry> found;
    for (size_t i = 0; i < below.size(); ++i)
        for (const auto& process : processes)
            if (process.parent == below[i])
            {
                below.push_back (process.pid);
                found.push_back (process);
            }
    return found;
}
