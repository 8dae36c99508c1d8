/*
 * Finds the web view's program among this process's children: openWebView asks for the newest
 * running child with that command, and webViewPrograms collects every child process whose command
 * matches.
 */
#include "WebViewProcess.h"

#include "tools/support/ChildProcesses.h"

#include <iostream>
#include <unistd.h>

namespace testhost
{

pid_t openWebView()
{
    const auto found = newestRunningChild ("twv_webview");
    if (found == 0)
        std::cout << "WEB VIEW NOT FOUND among " << childProcesses().size() << " children" << std::endl;
    return found;
}

std::set<pid_t> webViewPrograms()
{
    std::set<pid_t> programs;
    for (const auto& process : allProcesses())
        if (process.parent == getpid() && process.command == "twv_webview")
            programs.insert (process.pid);
    return programs;
}

} // namespace testhost
