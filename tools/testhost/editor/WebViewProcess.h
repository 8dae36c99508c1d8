#pragma once

#include <set>
#include <sys/types.h>

// The web view's program among this host's children, as the checks find it. Message thread.
namespace testhost
{

// The open editor's web view: the newest of this process's children that runs the web view's program.
// Editors made and dropped before (a host's hasEditor() check makes one) may have left theirs, killed but
// not yet gone or reaped, on a loaded machine. 0, and "WEB VIEW NOT FOUND among <n> children" printed, when
// there is none.
pid_t openWebView();

// The web view programs among the children of this process, running or exited.
std::set<pid_t> webViewPrograms();

} // namespace testhost
