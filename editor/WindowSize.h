#pragma once

#include "plugin/RNBOAudioProcessor.h"

namespace ZK
{

struct WindowSize
{
    int width = 0;
    int height = 0;
};

// The editor's size for a stored width: the default width when none is stored (0 or less), else the
// stored width limited to the allowed range; the height follows from the page's aspect ratio plus its
// header row. Pure; any thread.
WindowSize computeWindowSize (const UIDimensions& dimensions, int storedWidth) noexcept;

// The widest editor whose page fits a rectangle of width × height (the rectangle's width when its
// height allows more). Not limited to the allowed range: computeWindowSize does that. Pure; any thread.
int widthToFitRectangle (const UIDimensions& dimensions, int width, int height) noexcept;

} // namespace ZK
