#pragma once

#include <sys/types.h>

#include <vector>

// The processes whose parent is this one (the plug-in's web view runs in one it forks).
std::vector<pid_t> childProcesses();
