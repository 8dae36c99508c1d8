#include "platform/webview/OpeningCover.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr std::uint32_t cover = 0x1d1e1e, pageColour = 0xc8c8c8, black = 0;

// A frame of 20 × 10 pixels with rows 24 pixels apart (as cairo pads them): the first `blacks` pixels
// black, the next `covers` the cover's colour, the rest the page's colour; the padding holds the page's
// colour, which must not count.
std::vector<std::uint32_t> frame (int blacks, int covers)
{
    std::vector<std::uint32_t> pixels (24 * 10, pageColour);
    for (int i = 0; i < 200; ++i)
    {
        auto& pixel = pixels[static_cast<std::size_t> (i / 20 * 24 + i % 20)];
        pixel = i < blacks ? black : i < blacks + covers ? cover : pageColour;
        pixel |= 0xff000000; // cairo's RGB24 leaves the top byte undefined
    }
    return pixels;
}

// [what the frame holds, black pixels, cover-coloured pixels (of 200), whether it shows the page]
TEST (OpeningCover, AFrameShowsThePageOnlyWithSomethingButTheCoverAndHardlyAnyBlack)
{
    struct Row
    {
        const char* what;
        int blacks, covers;
        bool shows;
    };
    const Row rows[] = {
        {"the page alone", 0, 0, true},
        {"the page with 4 % black", 8, 0, true},
        {"the page with 5 % black", 10, 0, false},
        {"a third black", 67, 0, false},
        {"half black", 100, 0, false},
        {"all black", 200, 0, false},
        {"the cover's colour alone", 0, 200, false},
        {"the cover's colour and black", 5, 195, false},
        {"one pixel of the page on the cover's colour", 0, 199, true},
    };
    for (const auto& row : rows)
    {
        const auto pixels = frame (row.blacks, row.covers);
        EXPECT_EQ (ZK::openingCover::showsPage (reinterpret_cast<const unsigned char*> (pixels.data()), 20,
                                                10, 24 * sizeof (std::uint32_t), cover),
                   row.shows)
            << row.what;
    }
}

} // namespace
