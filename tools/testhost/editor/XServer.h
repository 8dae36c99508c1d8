#pragma once

#include <juce_core/juce_core.h>

// The X server as the checks drive it: a sync with it, and a user's input through xdotool. Message thread.
namespace testhost
{

// Returns once the X server has carried out every request this process has made (the window's map, the
// editor's paints). A capture goes over a connection of its own, which a loaded server may serve first: it
// then shows what lay under a window whose map was still waiting, the screen's black.
void syncWithServer();

// Runs xdotool (input through the X server's test extension, which takes it as a user's) while this
// process goes on handling its messages and X events, as a host does while the user clicks and types.
// True when it ran and succeeded within 10 s.
bool xdotool (const juce::StringArray& arguments);

} // namespace testhost
