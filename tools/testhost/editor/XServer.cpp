// JUCE's X calls, for a sync with the server on its own connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XServer.h"

#include "tools/testhost/HostedPlugin.h"

namespace testhost
{

void syncWithServer()
{
    // No display, nothing to sync: returns at once.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return;
    // JUCE's X lock keeps its other X calls off the connection while the sync waits for the
    // server.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray (arguments);
    juce::ChildProcess process;
    if (!process.start (command, 0))
        return false;
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // Messages are pumped in 10 ms slices, so this process keeps answering the X events the input
    // causes.
    while (process.isRunning() && juce::Time::getMillisecondCounter() < end)
        HostedPlugin::pumpMessages (10);
    if (process.isRunning())
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

} // namespace testhost
