// The web view program's keyboard against a real X server (under Xvfb, with no window manager). A focus
// request stamped with a click's time, as a host answers the window manager's WM_TAKE_FOCUS, must lose to
// the page's take whichever reaches the server first, also when the page asks within the click's
// millisecond (a quick machine); the keyboard goes back to the window it came from, and stays where the
// user took it meanwhile. While the page wants it, the host's window activated again takes it back.
// GoogleTest before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include "GtkTestSupport.h"
#include "platform/webview/WebViewKeyboard.h"

#include <string>

namespace
{
class WebViewKeyboardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE (twv_test::startGtk()) << "no X display"; }

    void SetUp() override
    {
        page = gtk_window_new (GTK_WINDOW_TOPLEVEL);
        gtk_widget_add_events (page, GDK_PROPERTY_CHANGE_MASK);
        gtk_widget_show (page);
        display = GDK_WINDOW_XDISPLAY (gtk_widget_get_window (page));
        own = GDK_WINDOW_XID (gtk_widget_get_window (page));
        for (auto* window : {&host, &elsewhere})
        {
            *window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
            XMapWindow (display, *window);
        }
        XSync (display, False);
    }

    void TearDown() override
    {
        XDestroyWindow (display, host);
        XDestroyWindow (display, elsewhere);
        gtk_widget_destroy (page);
        XSync (display, False);
    }

    ::Window focus() const
    {
        ::Window focused = None;
        int revert = 0;
        XGetInputFocus (display, &focused, &revert);
        return focused;
    }

    ::Time serverTime() const { return gdk_x11_get_server_time (gtk_widget_get_window (page)); }

    void focusAt (::Window window, ::Time time) const
    {
        XSetInputFocus (display, window, RevertToParent, time);
        XSync (display, False);
    }

    GtkWidget* page = nullptr;
    Display* display = nullptr;
    ::Window own = None, host = None, elsewhere = None;
};

// [whether the host's request stamped with the click's time reaches the server before the take]
TEST_F (WebViewKeyboardTest, TheTakeOutlastsTheHostsRequestStampedWithTheClickWhicheverComesFirst)
{
    ZK::WebViewKeyboard keyboard (page);
    for (const bool hostFirst : {false, true})
    {
        // Each round asks within a millisecond of the click, as a quick machine does.
        for (int round = 0; round < 20; ++round)
        {
            const auto what = std::string (hostFirst ? "the host's request first" : "the take first") + ", round " +
                              std::to_string (round);
            focusAt (host, CurrentTime);
            const auto click = serverTime();
            keyboard.pressed (click);
            if (hostFirst)
                focusAt (host, click);
            keyboard.take();
            if (!hostFirst)
                focusAt (host, click);
            ASSERT_EQ (focus(), own) << what;
            keyboard.give();
            XSync (display, False);
            ASSERT_EQ (focus(), host) << what << ": the keyboard goes back where it came from";
        }
    }
}

TEST_F (WebViewKeyboardTest, TheKeyboardStaysWhereTheUserTookItBeforeTheEntryEnded)
{
    ZK::WebViewKeyboard keyboard (page);
    focusAt (host, CurrentTime);
    keyboard.take();
    ASSERT_EQ (focus(), own);
    focusAt (elsewhere, CurrentTime);
    keyboard.give();
    XSync (display, False);
    EXPECT_EQ (focus(), elsewhere);
}

// The server refuses the focus for a window that is not viewable; the error must not reach GTK's handler,
// which would end the program.
TEST_F (WebViewKeyboardTest, ATakeForAHiddenWindowChangesNothing)
{
    ZK::WebViewKeyboard keyboard (page);
    focusAt (host, CurrentTime);
    gtk_widget_hide (page);
    gdk_display_sync (gdk_display_get_default());
    keyboard.take();
    keyboard.give();
    XSync (display, False);
    EXPECT_EQ (focus(), host);
}

// The page's window inside a host's top-level window (one a window manager manages: it has WM_STATE),
// beside the host's own key window, as a host embeds it.
class EmbeddedKeyboardTest : public WebViewKeyboardTest
{
protected:
    void SetUp() override
    {
        WebViewKeyboardTest::SetUp();
        const auto wmState = XInternAtom (display, "WM_STATE", False);
        const long normal[] = {1, 0};
        XChangeProperty (display, host, wmState, wmState, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (normal), 2);
        XResizeWindow (display, host, 100, 100);
        hostKey = XCreateSimpleWindow (display, host, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow (display, hostKey);
        XReparentWindow (display, own, host, 20, 20);
        XSync (display, False);
        handleEvents();
    }

    // Out of the host's window before that goes, which would take the page's with it.
    void TearDown() override
    {
        XReparentWindow (display, own, DefaultRootWindow (display), 0, 0);
        XSync (display, False);
        WebViewKeyboardTest::TearDown();
    }

    // Runs what GTK has been sent meanwhile (the focus's events).
    void handleEvents() const { twv_test::handleEvents (display); }

    ::Window hostKey = None;
};

// How the page's wish for the keyboard ends after the keyboard first went away: not at all, by the page's
// "give", or by a page loaded again (whose page before never said it stopped).
enum class Ending
{
    none,
    given,
    pageLoaded
};

// [what happens after the page took the keyboard: how the wish ends, where the keyboard goes first and
// then, where it ends]
TEST_F (EmbeddedKeyboardTest, TheHostsWindowActivatedAgainGivesThePageTheKeyboardBackWhileItWantsIt)
{
    struct Row
    {
        const char* what;
        Ending ending;
        ::Window first, then, ends;
    };
    const Row rows[] = {
        {"away and back", Ending::none, elsewhere, hostKey, own},
        {"away and back after the entry ended", Ending::given, elsewhere, hostKey, hostKey},
        {"away and back after the page loaded again", Ending::pageLoaded, elsewhere, hostKey, hostKey},
        {"away", Ending::none, elsewhere, elsewhere, elsewhere},
        // The host's window keeps what moves inside it: a press in the page asks the page's own way.
        {"to the host's key window inside its window", Ending::none, own, hostKey, hostKey},
        // From the page's window to the host's top-level window holding it: the keyboard moves inside that
        // window, no activation from outside.
        {"to the host's top-level window from the page inside it", Ending::none, own, host, host},
    };
    auto* view = webkit_web_view_new();
    g_object_ref_sink (view);
    auto* content = webkit_user_content_manager_new();
    {
        ZK::WebViewKeyboard keyboard (page);
        keyboard.attach (view, content);
        for (const auto& row : rows)
        {
            focusAt (hostKey, CurrentTime);
            keyboard.take();
            ASSERT_EQ (focus(), own) << row.what;
            focusAt (row.first, CurrentTime);
            if (row.ending == Ending::given)
                keyboard.give();
            else if (row.ending == Ending::pageLoaded)
                g_signal_emit_by_name (view, "load-changed", WEBKIT_LOAD_STARTED);
            handleEvents();
            focusAt (row.then, CurrentTime);
            handleEvents();
            EXPECT_EQ (focus(), row.ends) << row.what;
            keyboard.give();
            handleEvents();
        }
    }
    g_object_unref (content);
    g_object_unref (view);
}

// The window manager activates the host's window stamped with the server's time, and the host answers its
// WM_TAKE_FOCUS with a focus change to its key window stamped the same: that answer must lose to the
// page's take whichever reaches the server first, also when all of it falls within one millisecond.
// [whether the host's answer reaches the server before the page sees the activation]
TEST_F (EmbeddedKeyboardTest, TheTakeOnAnActivationOutlastsTheHostsAnswerStampedWithIt)
{
    auto* view = webkit_web_view_new();
    g_object_ref_sink (view);
    auto* content = webkit_user_content_manager_new();
    {
        ZK::WebViewKeyboard keyboard (page);
        keyboard.attach (view, content);
        for (const bool answerFirst : {false, true})
        {
            for (int round = 0; round < 20; ++round)
            {
                const auto what = std::string (answerFirst ? "the host's answer first" : "the take first") +
                                  ", round " + std::to_string (round);
                focusAt (hostKey, CurrentTime);
                keyboard.take();
                ASSERT_EQ (focus(), own) << what;
                focusAt (elsewhere, CurrentTime);
                handleEvents();
                const auto activated = serverTime();
                focusAt (host, activated);
                if (answerFirst)
                    focusAt (hostKey, activated);
                handleEvents();
                if (!answerFirst)
                    focusAt (hostKey, activated);
                EXPECT_EQ (focus(), own) << what;
                keyboard.give();
                handleEvents();
            }
        }
    }
    g_object_unref (content);
    g_object_unref (view);
}
// The page's own keyboard module (Keyboard.js) in a page of the web view, with one text field open: the
// window closed ends the field's entry, and the page gives the keyboard back to the window it came from.
// Closed with no field open, nothing moves.
TEST_F (EmbeddedKeyboardTest, TheWindowClosedWhileAFieldIsOpenEndsItsEntryAndThePageGivesTheKeyboardBack)
{
    auto* content = webkit_user_content_manager_new();
    auto* view = GTK_WIDGET (webkit_web_view_new_with_user_content_manager (content));
    auto* settings = webkit_web_view_get_settings (WEBKIT_WEB_VIEW (view));
    webkit_settings_set_allow_file_access_from_file_urls (settings, TRUE);
    gtk_container_add (GTK_CONTAINER (page), view);
    gtk_widget_show (view);
    {
        ZK::WebViewKeyboard keyboard (page);
        keyboard.attach (view, content);
        const auto waitFor = [this] (auto done)
        {
            const auto until =
                g_get_monotonic_time() + 60 * G_USEC_PER_SEC; // WebKit starting on a loaded machine
            while (!done() && g_get_monotonic_time() < until)
            {
                handleEvents();
                g_usleep (2000);
            }
            return done();
        };
        const auto run = [view] (const char* script)
        {
            webkit_web_view_evaluate_javascript (WEBKIT_WEB_VIEW (view), script, -1, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
        };
        bool loaded = false;
        const auto onLoad = +[] (WebKitWebView*, WebKitLoadEvent event, gpointer done)
        {
            if (event == WEBKIT_LOAD_FINISHED)
                *static_cast<bool*> (done) = true;
        };
        const auto handler = g_signal_connect (view, "load-changed", G_CALLBACK (onLoad), &loaded);
        webkit_web_view_load_html (WEBKIT_WEB_VIEW (view),
                                   "<input id='field'><script type='module'>"
                                   "import { watchTyping } from './Keyboard.js'; watchTyping();"
                                   "document.title = 'watching';</script>",
                                   "file://" TWV_KEYBOARD_MODULE_DIR "/");
        ASSERT_TRUE (waitFor ([&] { return loaded; })) << "the page never loaded";
        g_signal_handler_disconnect (view, handler);
        ASSERT_TRUE (waitFor (
            [view]
            { return g_strcmp0 (webkit_web_view_get_title (WEBKIT_WEB_VIEW (view)), "watching") == 0; }))
            << "the keyboard module never ran";

        focusAt (hostKey, CurrentTime);
        keyboard.windowClosed();
        handleEvents();
        EXPECT_EQ (focus(), hostKey) << "closed with no field open";

        run ("document.getElementById('field').focus()");
        ASSERT_TRUE (waitFor ([this] { return focus() == own; })) << "the field's opening took no keyboard";
        keyboard.windowClosed();
        EXPECT_TRUE (waitFor ([this] { return focus() == hostKey; })) << "the keyboard stayed with the page";
        run ("document.title = document.activeElement === document.getElementById('field') ? 'open' : "
             "'ended'");
        EXPECT_TRUE (waitFor (
            [view] { return g_strcmp0 (webkit_web_view_get_title (WEBKIT_WEB_VIEW (view)), "ended") == 0; }))
            << "the field's entry did not end";
    }
    gtk_widget_destroy (view);
    g_object_unref (content);
}
} // namespace
