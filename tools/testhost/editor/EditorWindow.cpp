/*
 * Wraps the editor in a window at the screen's top-left. It counts the keys that reach the window
 * and the times it is laid out, and calls onResized before each layout. It also gives the peer's X
 * window for checks that talk to the server directly.
 */
#include "EditorWindow.h"

namespace testhost
{

EditorWindow::EditorWindow (juce::AudioProcessorEditor& editor, bool nativeTitleBar)
    : juce::DocumentWindow (
          "Tarnwell Reverb", juce::Colours::black,
          nativeTitleBar ? juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton : 0)
{
    setUsingNativeTitleBar (nativeTitleBar);
    // Without a native title bar the title bar's height is 0, so the editor fills the whole
    // window.
    if (!nativeTitleBar)
        setTitleBarHeight (0);
    // With resize-to-fit true, the window takes the editor's size. The window does not own the
    // editor.
    setContentNonOwned (&editor, true);
    if (nativeTitleBar)
        setResizable (editor.isResizable(), false);
    setTopLeftPosition (0, 0);
    setVisible (true);
}

bool EditorWindow::keyPressed (const juce::KeyPress& key)
{
    ++keysReached;
    return juce::DocumentWindow::keyPressed (key);
}

void EditorWindow::resized()
{
    ++resizeCount;
    // The callback runs before the base class lays out the content, at the window's new bounds.
    if (onResized != nullptr)
        onResized();
    juce::DocumentWindow::resized();
}

unsigned long EditorWindow::nativeWindow() const
{
    return getPeer() != nullptr ? reinterpret_cast<unsigned long> (getPeer()->getNativeHandle()) : 0ul;
}

} // namespace testhost
