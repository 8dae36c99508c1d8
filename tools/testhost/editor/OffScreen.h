#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testhost
{

// Takes a host's window off the screen while the editor stays in it, in one of the ways a host or its window
// manager does, and brings it back when it goes:
//   minimise  the window manager unmaps it (a window minimised, or on another workspace);
//   withdraw  the host unmaps its top-level window as a JUCE host's setVisible (false) does: the window
//             manager unmanages it, reparents it to the root and destroys its frame;
//   cover     another client's window over the whole screen, the editor's window left mapped.
// JUCE leaves its requests in Xlib's queue until something else sends them (a host's next paint); sent at
// once, as a host with windows to paint would have them. Message thread.
class OffScreen
{
public:
    OffScreen (juce::DocumentWindow& window, const juce::String& way);
    ~OffScreen();
    OffScreen (const OffScreen&) = delete;
    OffScreen& operator= (const OffScreen&) = delete;

private:
    juce::DocumentWindow& window;
    const juce::String how;
    unsigned long cover = 0;
};

} // namespace testhost
