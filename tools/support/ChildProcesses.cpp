/*
 * Reads the kernel's per-process files under /proc to list processes and their parents, groups,
 * states, start times and CPU use. processEntry parses one process's stat file; allProcesses runs
 * it over every numeric /proc entry; the rest filter that list by parent, group or ancestry.
 * hasItsEnd adds the process's flags and its pending-signal masks from the status file. Each call
 * reads a fresh snapshot, so processes may appear or vanish between calls.
 */
#include "tools/support/ChildProcesses.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

std::optional<ProcessEntry> processEntry (pid_t pid)
{
    // Computed once; it turns the tick counts of utime and stime into seconds.
    static const double ticksPerSecond = static_cast<double> (sysconf (_SC_CLK_TCK));
    // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses, so read after the
    // last.
    std::string stat;
    try
    {
        std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
        stat.assign ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    }
    catch (const std::ios_base::failure&)
    {
        return std::nullopt; // it went between the listing and the read (the stream library throws then)
    }
    const auto open = stat.find ('(');
    const auto close = stat.rfind (')');
    // A stat text without both parentheses, or with them the wrong way round, is taken as no
    // process.
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    std::istringstream fields (stat.substr (close + 1));
    ProcessEntry process;
    process.pid = pid;
    process.command = stat.substr (open + 1, close - open - 1);
    // After the command come state, parent pid and group (fields 3 to 5).
    if (!(fields >> process.state >> process.parent >> process.group))
        return std::nullopt;
    // Fields 6 to 8, the flags (field 9), fields 10 to 13, then utime and stime (fields 14 and 15, in clock
    // ticks).
    std::string skipped;
    for (int field = 6; field <= 8; ++field)
        fields >> skipped;
    fields >> process.flags;
    for (int field = 10; field <= 13; ++field)
        fields >> skipped;
    long long user = 0, system = 0;
    fields >> user >> system;
    // For example, 150 user and 100 system ticks at 100 ticks per second give 2.5 seconds.
    process.cpuSeconds = static_cast<double> (user + system) / ticksPerSecond;
    // Fields 16 to 21, then starttime (field 22).
    for (int field = 16; field <= 21; ++field)
        fields >> skipped;
    fields >> process.startTicks;
    return process;
}

std::vector<ProcessEntry> allProcesses()
{
    std::vector<ProcessEntry> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        // Only all-digit names are processes; entries such as "self" are skipped.
        if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        // A process that ended since the listing gives no entry and is left out.
        if (auto process = processEntry (static_cast<pid_t> (std::stol (name))))
            processes.push_back (std::move (*process));
    }
    return processes;
}

bool hasItsEnd (pid_t pid)
{
    constexpr unsigned long exiting = 0x4; // PF_EXITING
    const auto process = processEntry (pid);
    if (!process || process->state == 'Z' || process->state == 'X' || (process->flags & exiting) != 0)
        return true;
    // SigPnd: the main thread's own pending signals; ShdPnd: the process's. Hexadecimal masks, bit n - 1
    // for signal n.
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    for (std::string line; std::getline (status, line);)
        if (line.starts_with ("SigPnd:") || line.starts_with ("ShdPnd:"))
            if ((std::stoull (line.substr (7), nullptr, 16) & (1ull << (SIGKILL - 1))) != 0)
                return true;
    // Read again: a process that went while its status was being read counts as ended.
    return !processEntry (pid).has_value();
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
    // Zombies are skipped; the latest start wins, and the higher pid breaks a tie in start ticks.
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
    // Breadth-first: pids found are appended to below and searched in turn, and indexing keeps the
    // loop valid as it grows.
    for (size_t i = 0; i < below.size(); ++i)
        for (const auto& process : processes)
            if (process.parent == below[i])
            {
                below.push_back (process.pid);
                found.push_back (process);
            }
    return found;
}
