/*
 * Converts between the editor's width and its height: the height is the width over the aspect
 * ratio plus the extra header height, truncated. With an aspect ratio of 2 and an extra height of
 * 40, a width of 800 gives a height of 440.
 */
#include "editor/WindowSize.h"

#include <algorithm>

namespace ZK
{

WindowSize computeWindowSize (const UIDimensions& d, int storedWidth) noexcept
{
    const int width =
        storedWidth <= 0 ? d.defaultWidth : std::max (d.minWidth, std::min (storedWidth, d.maxWidth));
    // In 32-bit float, as the page's own layout computes it.
    const int height =
        static_cast<int> (static_cast<float> (width) / d.aspectRatio + static_cast<float> (d.extraHeight));
    return {width, height};
}

int widthToFitRectangle (const UIDimensions& d, int width, int height) noexcept
{
    // Inverts the height rule: a 900 × 440 rectangle gives (440 − 40) × 2 = 800, which is narrower
    // than 900, so 800 is returned.
    const float fitting = static_cast<float> (height - d.extraHeight) * d.aspectRatio;
    return std::min (static_cast<int> (fitting), width);
}

} // namespace ZK
