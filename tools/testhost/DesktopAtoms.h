#pragma once

// Makes the X display look like a desktop with a window manager, whose atoms (WM_STATE and the like)
// JUCE's windowing reads without creating them. A bare virtual X server has none, and a plug-in's
// window would then fail on its first X request. Kept apart from JUCE, whose names clash with X11's.
// Returns false when there is no display.
bool createWindowManagerAtoms();

// A top-level window of the display that is never mapped: what a window is in that is put into it stays
// off the screen, however shown it is itself. On a connection of its own, open until the window is
// destroyed. Returns its id, or 0 when there is no display.
unsigned long createUnmappedWindow();
void destroyUnmappedWindow (unsigned long window);

// Maps such a window after all, as a host shows a window it made hidden; returns once the server has.
void mapUnmappedWindow (unsigned long window);
