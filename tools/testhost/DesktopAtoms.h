#pragma once

// Makes the X display look like a desktop with a window manager, whose atoms (WM_STATE and the like)
// JUCE's windowing reads without creating them. A bare virtual X server has none, and a plug-in's
// window would then fail on its first X request. Kept apart from JUCE, whose names clash with X11's.
// Returns false when there is no display.
bool createWindowManagerAtoms();
