#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace testhost
{

// The host's window around the plug-in's editor, at the screen's top-left corner. Message thread.
class EditorWindow : public juce::DocumentWindow
{
public:
    // With a title bar, as a JUCE host's plug-in window is: the window manager frames it and may resize
    // it, and the window is as resizable as the editor says.
    EditorWindow (juce::AudioProcessorEditor& editor, bool nativeTitleBar);

    // Keys that reached this host's window (none of its parts takes them) rather than the plug-in's.
    bool keyPressed (const juce::KeyPress& key) override;
    int keysReached = 0;

    // How many times the window has been laid out at a new size or place (the window manager's moves
    // and resizes, and its own).
    int resizes() const noexcept { return resizeCount; }
    void resized() override;
    // Called first each time the window is laid out at a new size or place.
    std::function<void()> onResized;

    // The X window of the window's peer; 0 without one.
    unsigned long nativeWindow() const;

private:
    int resizeCount = 0;
};

} // namespace testhost
