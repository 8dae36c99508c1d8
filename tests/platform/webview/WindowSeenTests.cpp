// The web view program's watch of whether its window is seen, against a real X server (under Xvfb, which
// composites nothing and so says when a window is covered; no window manager). The page's window sits in a
// host's window, as a host embeds it; other windows cover part or all of it, and the host's window is
// hidden and shown again, as a host closes and reopens a plug-in's window.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "GtkTestSupport.h"
#include "platform/webview/WindowSeen.h"

#include <vector>

namespace
{
enum class Step
{
    partlyCover, // a window over the page's top-left quarter
    whollyCover, // a window over all of it and more
    uncover,     // the covering windows go
    closeHost,   // the host's window is unmapped
    openHost     // and mapped again
};

class WindowSeenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE (twv_test::startGtk()) << "no X display"; }

    void SetUp() override
    {
        page = gtk_window_new (GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size (GTK_WINDOW (page), 200, 100);
        gtk_widget_show (page);
        display = GDK_WINDOW_XDISPLAY (gtk_widget_get_window (page));
        own = GDK_WINDOW_XID (gtk_widget_get_window (page));
        host = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 300, 200, 0, 0, 0);
        XMapWindow (display, host);
        XReparentWindow (display, own, host, pageX, pageY);
        XResizeWindow (display, own, pageWidth, pageHeight);
        handleEvents();
    }

    void TearDown() override
    {
        for (const auto cover : covers)
            XDestroyWindow (display, cover);
        XReparentWindow (display, own, DefaultRootWindow (display), 0, 0);
        XDestroyWindow (display, host);
        gtk_widget_destroy (page);
        XSync (display, False);
    }

    void handleEvents() const { twv_test::handleEvents (display); }

    void cover (int x, int y, int width, int height)
    {
        const auto window =
            XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, static_cast<unsigned> (width),
                                 static_cast<unsigned> (height), 0, 0, 0);
        XMapRaised (display, window);
        covers.push_back (window);
    }

    void take (Step step)
    {
        switch (step)
        {
        case Step::partlyCover:
            cover (pageX, pageY, pageWidth / 2, pageHeight / 2);
            break;
        case Step::whollyCover:
            cover (0, 0, 300, 200);
            break;
        case Step::uncover:
            for (const auto window : covers)
                XDestroyWindow (display, window);
            covers.clear();
            break;
        case Step::closeHost:
            XUnmapWindow (display, host);
            break;
        case Step::openHost:
            XMapWindow (display, host);
            break;
        }
        handleEvents();
    }

    static constexpr int pageX = 20, pageY = 20, pageWidth = 200, pageHeight = 100;
    GtkWidget* page = nullptr;
    Display* display = nullptr;
    ::Window own = None, host = None;
    std::vector<::Window> covers;
};

// [what happens to the page's window, step by step; what the watch says after its first word, how many
// times it says the window was closed]
TEST_F (WindowSeenTest, AWindowIsUnseenOnlyWhollyCoveredOrClosedAndClosedOnlyWhenItStopsBeingViewable)
{
    struct Row
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<bool> heard;
        int closed;
    };
    const Row rows[] = {
        {"partly covered, then uncovered", {Step::partlyCover, Step::uncover}, {}, 0},
        {"wholly covered, then uncovered", {Step::whollyCover, Step::uncover}, {false, true}, 0},
        {"partly, then wholly covered",
         {Step::partlyCover, Step::whollyCover, Step::uncover},
         {false, true},
         0},
        {"closed and opened again", {Step::closeHost, Step::openHost}, {false, true}, 1},
        {"closed while wholly covered",
         {Step::whollyCover, Step::closeHost, Step::openHost, Step::uncover},
         {false, true},
         1},
    };
    for (const auto& row : rows)
    {
        std::vector<bool> heard;
        int closed = 0;
        ZK::WindowSeen seen (
            page, [&heard] (bool isSeen) { heard.push_back (isSeen); }, [&closed] { ++closed; });
        seen.start();
        handleEvents();
        ASSERT_EQ (heard, std::vector<bool>{true}) << row.what << ": the first word";
        heard.clear();
        for (const auto step : row.steps)
            take (step);
        EXPECT_EQ (heard, row.heard) << row.what;
        EXPECT_EQ (closed, row.closed) << row.what;
    }
}

} // namespace
