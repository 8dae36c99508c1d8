#pragma once

// The test host's own X calls, beside JUCE's (Xlib's names clash with JUCE's, so they live apart).
namespace testhost
{

// True when the X keyboard focus is on a window made by the same X client as `window` (a window of this
// host's own, for one of its windows).
bool keyboardIsWithClientOf (unsigned long window);

// True when the X keyboard focus is on a window of the same X client as the top-level window `window`
// other than `window` itself: JUCE reads keys on a window of its own inside the top-level one, and keys
// sent to the top-level window go to the window under the pointer instead (the plug-in's, over the page).
bool keyboardIsWithKeyWindowOf (unsigned long window);
// Whether a window at least two levels below `top` (the plug-in's own window inside the host's embedding
// window) of `width` x `height` is viewable, as the X server has it now.
bool embeddedWindowIsViewable (unsigned long top, int width, int height);

} // namespace testhost
