#include "tools/support/ChildProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
    {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        // "pid (command) state ppid ...": the command may hold spaces and parentheses, so read after the last.
        std::ifstream file (entry.path() / "stat");
        const std::string stat ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind (')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields (stat.substr (close + 1));
        std::string state;
        long parent = -1;
        if (fields >> state >> parent && parent == static_cast<long> (getpid()))
            children.push_back (static_cast<pid_t> (std::stol (name)));
    }
    return children;
}
