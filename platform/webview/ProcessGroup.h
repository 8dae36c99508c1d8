#pragma once

#include <sys/types.h>

namespace ZK::processGroup
{

// The web view's program leads a process group of its own, which WebKit's processes join. A leader of 0 or
// less names no group: nothing is ended, waited for or reaped for it (reapIfExited says lost).

// Ends every process of the group the given process leads (SIGKILL), the leader with them, at once. Safe
// while the leader is not reaped: until then no other group can have its number.
void end (pid_t leader);

enum class Exit
{
    running, // the leader has not exited
    reaped,  // it had: what was left of its group is ended and it is reaped, its wait status given
    lost     // it is no child of ours any more (a host that reaps every child took it)
};

// Reaps the leader once it has exited, ending first what is left of its group (processes it started that
// have not noticed yet). Never waits.
Exit reapIfExited (pid_t leader, int& status);

// Reaps an ended group's leader as soon as it has exited, without anyone waiting for it: the message
// thread looks every few milliseconds. Leaders not yet gone when JUCE shuts down are waited for then, three
// seconds at most (they have had SIGKILL). Message thread.
void reapWhenExited (pid_t leader);

} // namespace ZK::processGroup
