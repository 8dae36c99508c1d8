#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The cover an opening shows while its page loads: the page's background and, once the opening has taken a
// while, the product's name (a picture on that background) with a short segment sliding along a line under
// it. The editor draws it until its page asks for the plug-in state, the web view's program from then until
// the page shows: both place it with this, to the pixel, and time it from the view's start on the same
// clock (the system's monotonic one), so the hand-over between them cannot be seen.
namespace ZK::openingCover
{

constexpr std::int64_t cueAfterMs = 2000; // from the view's start to the name and the bar
constexpr int frameMs = 50;               // how often the bar moves
constexpr int lineWidth = 160, segmentWidth = 40, barHeight = 3, periodMs = 1200;
constexpr std::uint32_t lineColour = 0xff404141;    // 15 % white over the page's background, opaque
constexpr std::uint32_t segmentColour = 0xffeb760b; // the product's orange

struct Box
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct Layout
{
    Box title, line, segment;
};

// Where the cover's parts go in an area of width × height, for a title picture of titleWidth × titleHeight,
// msSinceCue after the cue began.
constexpr Layout layout (int width, int height, int titleWidth, int titleHeight, std::int64_t msSinceCue)
{
    const int middle = height / 2;
    const int x0 = (width - lineWidth) / 2;
    const auto travelled = static_cast<int> ((msSinceCue % periodMs) * (lineWidth + segmentWidth) / periodMs);
    const int from = std::max (x0, x0 - segmentWidth + travelled);
    const int to = std::min (x0 + lineWidth, x0 + travelled);
    return {{(width - titleWidth) / 2, middle - 6 - titleHeight, titleWidth, titleHeight},
            {x0, middle + 14, lineWidth, barHeight},
            {from, middle + 14, std::max (0, to - from), barHeight}};
}

// Whether a frame of the web view (`width` × `height` pixels, 0x00RRGGBB each, rows `strideBytes` apart)
// shows the page: something but the cover's colour `background`, and hardly any of WebKit's black (its
// first paints are black; the page has under 1 % black): fewer than one pixel in `blackShare`.
constexpr std::int64_t blackShare = 20;
inline bool showsPage (const unsigned char* data, int width, int height, std::ptrdiff_t strideBytes,
                       std::uint32_t background)
{
    if (width <= 0 || height <= 0)
        return false;
    std::int64_t drawn = 0, black = 0;
    for (int y = 0; y < height; ++y)
    {
        const auto* row =
            reinterpret_cast<const std::uint32_t*> (data + static_cast<std::ptrdiff_t> (y) * strideBytes);
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = row[x] & 0xffffff;
            black += pixel == 0 ? 1 : 0;
            drawn += pixel != background && pixel != 0 ? 1 : 0;
        }
    }
    return drawn > 0 && black * blackShare < static_cast<std::int64_t> (width) * height;
}

} // namespace ZK::openingCover
