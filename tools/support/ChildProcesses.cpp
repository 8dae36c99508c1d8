#include "tools/support/ChildProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

std::vector<ProcessEntry> allProcesses()
{
    std::vector<ProcessEntry> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        // "pid (command) state ppid pgrp ...": the command may hold spaces and parentheses, so read after
        // the last.
        std::ifstream file (entry.path() / "stat");
        const std::string stat ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind (')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields (stat.substr (close + 1));
        ProcessEntry process;
        process.pid = static_cast<pid_t> (std::stol (name));
        if (fields >> process.state >> process.parent >> process.group)
            processes.push_back (process);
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

std::vector<ProcessEntry> groupProcesses (pid_t group)
{
    std::vector<ProcessEntry> members;
    for (const auto& process : allProcesses())
        if (process.group == group)
            members.push_back (process);
    return members;
}
