/*
 * Captures the root window and cuts out a component's area in physical pixels, stored as packed
 * RGB triples. It waits for that area to settle on a painted page, saves it as a PNG, and counts
 * the pixels that differ between captures.
 */
#include "ScreenCapture.h"

#include "tools/support/RootWindowCapture.h"
#include "tools/testhost/HostedPlugin.h"

#include <algorithm>
#include <iostream>
#include <unordered_map>

namespace testhost
{

bool Screen::looksPainted() const
{
    std::unordered_map<std::uint32_t, size_t> counts;
    size_t most = 0;
    // Counts every distinct colour, keyed as 0xRRGGBB. A trailing partial triple is ignored.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        most = std::max (most,
                         ++counts[(std::uint32_t)rgb[i] << 16 | (std::uint32_t)rgb[i + 1] << 8 | rgb[i + 2]]);
    // Painted means no colour covers more than half the pixels and there are more than 100
    // colours. For example, 1000 pixels with 600 black fails.
    return most * 2 <= rgb.size() / 3 && counts.size() > 100;
}

Screen captureScreen (juce::Rectangle<int> area)
{
    Screen whole;
    if (!captureRootWindow (whole.width, whole.height, whole.rgb))
        throw Failure ("no display to take a screenshot of");
    // The area is clipped to the screen; an area wholly off it gives a 0×0 Screen with no pixels.
    area = area.getIntersection ({whole.width, whole.height});
    Screen part{area.getWidth(), area.getHeight(), {}};
    part.rgb.reserve ((size_t)area.getWidth() * (size_t)area.getHeight() * 3);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // Rows are packed with no padding, so pixel (x, y) starts at (y × width + x) × 3.
        const auto row = whole.rgb.begin() + ((std::ptrdiff_t)y * whole.width + area.getX()) * 3;
        part.rgb.insert (part.rgb.end(), row, row + (std::ptrdiff_t)area.getWidth() * 3);
    }
    return part;
}

juce::Rectangle<int> physicalArea (const juce::Component& component)
{
    // Bounds are converted from logical to physical pixels, because the root window is captured in
    // physical pixels.
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (component.getScreenBounds());
}

Screen waitForStillScreen (const juce::Component& editor, int timeoutMs)
{
    // The area is taken once, so an editor that moves during the wait is still captured at its
    // first place.
    const auto area = physicalArea (editor);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    auto last = captureScreen (area);
    int sameLooks = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        HostedPlugin::pumpMessages (500);
        auto now = captureScreen (area);
        // Settled means two matches in a row, so three equal painted captures taken 500 ms apart.
        // Any change or unpainted capture resets the count.
        sameLooks = now == last && now.looksPainted() ? sameLooks + 1 : 0;
        last = std::move (now);
        if (sameLooks == 2)
            return last;
    }
    std::cout << "NOT STILL the screen did not settle on a painted page within " << timeoutMs / 1000 << " s"
              << std::endl;
    // Even when the screen never settled, the newest capture is returned after the NOT STILL line.
    return last;
}

void saveScreenshot (const Screen& screen, const juce::File& file, const char* label)
{
    juce::Image image (juce::Image::RGB, screen.width, screen.height, false);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
        {
            const auto* p = &screen.rgb[((size_t)y * (size_t)screen.width + (size_t)x) * 3];
            image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
        }
    // Any old file is deleted first, because FileOutputStream writes after a file's existing
    // content.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        throw Failure ("cannot write the screenshot: " + file.getFullPathName().toStdString());
    std::cout << label << " " << file.getFullPathName() << std::endl;
}

size_t pixelsDiffering (const Screen& a, const Screen& b, const Screen* among, const Screen* and_)
{
    const auto same = [] (const Screen& x, const Screen& y)
    { return x.width == y.width && x.height == y.height; };
    if (!same (a, b) || (among != nullptr && (!same (a, *among) || !same (a, *and_))))
        return static_cast<size_t> (std::max (a.width * a.height, b.width * b.height));
    const auto differs = [] (const Screen& x, const Screen& y, size_t i)
    { return x.rgb[i] != y.rgb[i] || x.rgb[i + 1] != y.rgb[i + 1] || x.rgb[i + 2] != y.rgb[i + 2]; };
    size_t differing = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        differing += differs (a, b, i) && (among == nullptr || differs (*among, *and_, i)) ? 1 : 0;
    return differing;
}

} // namespace testhost
