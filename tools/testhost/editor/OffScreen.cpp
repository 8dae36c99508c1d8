/*
 * Takes the window off the screen in one of three ways, chosen by name, and the destructor undoes
 * the same way. Any name other than "withdraw" or "cover" minimises. Each change is flushed to the
 * server at once.
 */
#include "tools/testhost/editor/OffScreen.h"

#include "tools/testhost/editor/XServer.h"
#include "tools/testhost/HostX.h"

namespace testhost
{

OffScreen::OffScreen (juce::DocumentWindow& w, const juce::String& way) : window (w), how (way)
{
    if (how == "withdraw")
        window.setVisible (false);
    else if (how == "cover")
        cover = coverScreen();
    else
        window.setMinimised (true);
    // Sends the queued requests now rather than at the host's next paint.
    syncWithServer();
}

OffScreen::~OffScreen()
{
    if (how == "withdraw")
        window.setVisible (true);
    else if (how == "cover")
        uncoverScreen (cover);
    else
        window.setMinimised (false);
    syncWithServer();
}

} // namespace testhost
