#pragma once

#include <cstdint>
#include <vector>

// Captures the X display's root window as 8-bit RGB rows (kept apart from JUCE, whose names clash with
// X11's). Returns false when there is no display.
bool captureRootWindow (int& width, int& height, std::vector<std::uint8_t>& rgb);

// Waits, on a connection of its own, until no window two levels below the given one remains (an
// embedded window's client, under the embedding window, is gone from the server). False when there is
// no display or the time ran out.
bool waitUntilNoGrandchildWindows (unsigned long window, int timeoutMs);
