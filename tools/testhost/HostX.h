#pragma once

#include <memory>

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


// The first window at any depth below `top` whose X class names `program` (its WM_CLASS instance, which
// GTK sets from the program's name); 0 when there is none.
unsigned long windowOfProgramBelow (unsigned long top, const char* program);

// A plain top-level window of another X client (this file's own connection), 160 x 80 at the screen's
// bottom-left corner while the object lives: a window the user goes to and comes back from. It takes the
// keyboard as a window manager gives it (no WM_TAKE_FOCUS).
class OtherClientsWindow
{
public:
    OtherClientsWindow();
    ~OtherClientsWindow();
    OtherClientsWindow (const OtherClientsWindow&) = delete;
    OtherClientsWindow& operator= (const OtherClientsWindow&) = delete;

    // 0 when it could not be made.
    unsigned long id() const noexcept { return window; }

private:
    unsigned long window = 0;
};

// A window's size as the X server has it now; 0 x 0 when it is gone.
struct WindowSize
{
    int width = 0, height = 0;
};
WindowSize windowSizeOf (unsigned long window);

// Maps a white window over that part of the screen (root coordinates) and destroys it again, as a window
// manager's frame grown before the window in it, or any window passing over, leaves it: the windows under
// it are exposed, and the X server fills each with its own background there before its client paints, or
// leaves the white where a window has none.
void exposeUnderWhiteWindow (int x, int y, int width, int height);

// Maps a window of another X client (this host's own connection, not JUCE's) over the whole screen, as a
// DAW's main window or any full-screen window brought over a plug-in window; the window manager leaves it
// alone. Returns it, 0 without a display; uncoverScreen destroys it.
unsigned long coverScreen();
void uncoverScreen (unsigned long cover);

// Whether a window has been painted whole since the watch began, as the X server saw it (X Damage): one
// painting that covered it all at its size then. Read without waiting, so the caller goes on running its
// own loop (the window's embedder may be in this process). Message thread only.
class PaintWatch
{
public:
    explicit PaintWatch (unsigned long window);
    ~PaintWatch();

    // False when the server has no X Damage or the window is gone.
    bool isWatching() const;
    // Whether one painting since the watch began covered the window at `size`.
    bool paintedWhole (WindowSize size);
    // Paintings seen since the watch began.
    int paintings();

private:
    struct State;
    std::unique_ptr<State> state;
};
} // namespace testhost
