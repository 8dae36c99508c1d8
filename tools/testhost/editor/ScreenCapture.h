#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

// The screen as the X server shows it, taken over a connection of the capture's own: what a user sees.
// Message thread.
namespace testhost
{

struct Screen
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator== (const Screen&) const = default;

    // An unpainted web view is the window's black with at most a speck; a half-painted page is a few flat
    // colours; the whole page is textured, with hundreds.
    bool looksPainted() const;
};

// The part of the screen the given area (in physical pixels) covers. Throws a Failure without a display.
Screen captureScreen (juce::Rectangle<int> area);

// A component's area of the screen, in physical pixels.
juce::Rectangle<int> physicalArea (const juce::Component& component);

// WebKit paints the page some time after it has applied the state, in a process of its own, and nothing
// tells the host when it is done; on a loaded machine it can pause half-way for a while. Waits until the
// screen looks painted and stays the same over three looks half a second apart, or the time runs out (then
// the screen is taken as it is, for the caller to judge, and the host says so: "NOT STILL ..."). Takes the
// editor's part of the screen only.
Screen waitForStillScreen (const juce::Component& editor, int timeoutMs);

// Pixels that differ between two screens of the same size (all of them when the sizes differ), counting
// only those where `among` differs from `and_` when given.
size_t pixelsDiffering (const Screen& a, const Screen& b, const Screen* among = nullptr, const Screen* and_ = nullptr);

// Writes the screen as a PNG and prints "<label> <file>".
void saveScreenshot (const Screen& screen, const juce::File& file, const char* label = "SCREENSHOT");

} // namespace testhost
