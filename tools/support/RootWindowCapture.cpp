/*
 * Reads the X root window's pixels into a packed RGB buffer and polls the window tree until an
 * embedded window's client is gone. Each function opens and closes its own display connection.
 */
#include "tools/support/RootWindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

bool captureRootWindow (int& width, int& height, std::vector<std::uint8_t>& rgb)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes;
    XGetWindowAttributes (display, root, &attributes);
    width = attributes.width;
    height = attributes.height;
    // One image of the whole root window, in the server's pixel format.
    XImage* image = XGetImage (display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        XCloseDisplay (display);
        return false;
    }
    // Three bytes per pixel, rows top to bottom, so pixel (x, y) starts at (y * width + x) * 3.
    rgb.resize ((size_t)width * (size_t)height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            auto* out = &rgb[((size_t)y * (size_t)width + (size_t)x) * 3];
            // The shifts take the red, green and blue masks to sit at bits 16, 8 and 0.
            out[0] = (std::uint8_t) ((pixel & image->red_mask) >> 16);
            out[1] = (std::uint8_t) ((pixel & image->green_mask) >> 8);
            out[2] = (std::uint8_t) (pixel & image->blue_mask);
        }
    XDestroyImage (image);
    XCloseDisplay (display);
    return true;
}

namespace
{
int grandchildWindows (Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // -1 when the window itself cannot be queried, for example once it is gone.
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return -1;
    int found = 0;
    for (unsigned i = 0; i < count; ++i)
    {
        Window* below = nullptr;
        unsigned belowCount = 0;
        // A child that went between the two queries adds nothing.
        if (XQueryTree (display, children[i], &root, &parent, &below, &belowCount) != 0)
        {
            found += (int)belowCount;
            if (below != nullptr)
                XFree (below);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

bool waitUntilNoGrandchildWindows (unsigned long window, int timeoutMs)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    bool gone = false;
    // One look every 10 ms; a timeout of 0 still gives one look, and a result of -1 does not count
    // as gone.
    for (int waited = 0; waited <= timeoutMs && !gone; waited += 10)
    {
        gone = grandchildWindows (display, (Window)window) == 0;
        if (!gone)
            usleep (10000);
    }
    XCloseDisplay (display);
    return gone;
}
