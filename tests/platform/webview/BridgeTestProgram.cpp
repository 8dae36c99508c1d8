// Runs the web view bridge with the test page in page/ (and the page-side scripts of editor/web) for the
// real-browser tests:
//   twv_webview_testpage --serve [--reports N]        prints "URL <page url>" and waits for a browser
//                                                     (N loads of the page, 1 unless given)
//   twv_webview_testpage --webkit --screenshot <png>  shows the page in JUCE's web browser component (X)
//   twv_webview_testpage --webkit --kill-web-view     then kills the web view's process and, before the
//                                                     view can notice, has JUCE's embedded window look at
//                                                     its client's size, as it does after a client moved:
//                                                     the program must go on, and the view lose its page
//   twv_webview_testpage --webkit --bad-own-window    with an X error handler of its own set before the
//                                                     view, then asks about a window of its own connection
//                                                     that does not exist: the error must reach that handler
//   twv_webview_testpage --webkit --focus-after-close with an X error handler of its own set before the
//                                                     view, gives the web view's window the keyboard,
//                                                     closes the view and, once it is deleted and that
//                                                     window gone, asks about it as JUCE's focus handling
//                                                     does: no error may reach that handler
//   twv_webview_testpage --webkit --busy-close        then lets the view go from a message thread held for
//                                                     450 ms while another thread queued work meanwhile, as
//                                                     a busy host closes an editor: nothing of the view may
//                                                     call its owner after that
//   twv_webview_testpage --webkit --title-bytes N --title-passed 0|1
//                                                     with a title picture of N bytes: once the page has
//                                                     reported, prints "TITLE ARGUMENT <base64 characters>"
//                                                     or "TITLE ARGUMENT none", what the web view's program
//                                                     was given; fails unless it was given one as said
//   twv_webview_testpage --webkit --late-paint        shows a page that says it shows before it draws, and
//                                                     draws 2 s later: prints "SHOWN AFTER ITS PAINT" when
//                                                     the view said it shows only after the page's call
//                                                     "painting" (made just before it draws), or "SHOWN
//                                                     BEFORE ITS PAINT" (and fails)
// The page exercises the bridge and calls "report" with what it saw; the program checks that, answers
// with the verdict, prints "VERDICT <verdict>" and exits 0 on PASS, 1 on FAIL, 2 when no report came.

// JUCE's X11 window system and its Xlib entry points, for a request of its own connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/webview/BridgeServer.h"
#include "platform/webview/JuceWebBrowserComponent.h"
#include "platform/webview/ResourcePath.h"

#include "tools/support/ChildProcesses.h"
#include "tools/support/RootWindowCapture.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
using ZK::WebBrowserOptions;

std::optional<WebBrowserOptions::Resource> readPageFile (const juce::String& url)
{
    // Held to the server's rule on its own too, so the folder cannot be left whoever calls it.
    if (!ZK::bridge::isCleanResourcePath (url.toStdString()))
        return std::nullopt;
    const auto path = url == "/" ? juce::String ("/index.html") : url;
    for (const auto* folder : {TWV_WEB_DIR, TWV_TEST_PAGE_DIR})
    {
        const auto file = juce::File (folder).getChildFile (path.substring (1));
        if (!file.existsAsFile())
            continue;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        WebBrowserOptions::Resource resource;
        resource.data.resize (bytes.getSize());
        std::memcpy (resource.data.data(), bytes.getData(), bytes.getSize());
        resource.mimeType = file.hasFileExtension ("html") ? "text/html" : "text/javascript";
        return resource;
    }
    return std::nullopt;
}

// What the page must have seen; an empty result means it saw everything right.
juce::StringArray findFaults (const juce::var& seen, const juce::var& pageEvent)
{
    juce::StringArray faults;
    const auto expect = [&] (bool ok, const char* what)
    {
        if (!ok)
            faults.add (what);
    };
    expect (seen["bridgeWasFirst"] == juce::var (true), "bridge script did not run first");
    expect (seen["productName"] == "Tarnwell Reverb", "initialisation data not read");
    expect (seen["sum"] == juce::var (5), "native function result wrong");
    expect (seen["event"]["value"] == juce::var (7), "native event not received");
    expect (seen["hiddenEvents"] == juce::var (0), "event emitted while hidden was delivered");
    expect (seen["unknownSettled"] == juce::var (false), "unknown native function settled");
    expect (seen["twiceResolutions"] == juce::var (1), "a call resolved other than once");
    expect (pageEvent["hello"] == "native", "page event not received before the report");
    return faults;
}

// The X error handler of a host: counts the errors on missing windows that reach it.
int missingWindowErrors = 0;

int hostErrorHandler (::Display*, XErrorEvent* error)
{
    std::cout << "HOST HANDLER error " << (int)error->error_code << std::endl;
    missingWindowErrors += error->error_code == BadWindow ? 1 : 0;
    return 0;
}

// A title picture of `bytes` bytes (none when negative), and whether the web view must be given it.
struct Title
{
    int bytes = -1;
    bool passed = false;
};

class TestPage : private juce::Timer
{
public:
    TestPage (bool withWebKit, int reportsToWaitFor, juce::File screenshotFile, bool killWebViewAfter,
              bool badOwnWindowAfter, bool busyCloseAfter, bool focusAfterCloseAfter, const Title& titleGiven,
              bool latePaintPage)
        : reportsLeft (reportsToWaitFor), screenshot (std::move (screenshotFile)),
          killWebView (killWebViewAfter), badOwnWindow (badOwnWindowAfter), busyClose (busyCloseAfter),
          focusAfterClose (focusAfterCloseAfter), title (titleGiven), latePaint (latePaintPage)
    {
        const auto options =
            WebBrowserOptions()
                .withOpeningTitleImage (title.bytes >= 0 ? juce::MemoryBlock ((size_t)title.bytes, true)
                                                          : juce::MemoryBlock())
                .withNativeFunction ("painting",
                                     [this] (const juce::Array<juce::var>&, auto complete)
                                     {
                                         painting = true;
                                         complete (true);
                                     })
                .withNativeIntegrationEnabled()
                .withInitialisationData ("productName", "Tarnwell Reverb")
                .withResourceProvider (readPageFile)
                .withNativeFunction ("add", [] (const juce::Array<juce::var>& args, auto complete)
                                     { complete ((int)args[0] + (int)args[1]); })
                .withNativeFunction ("twice",
                                     [] (const juce::Array<juce::var>&, auto complete)
                                     {
                                         complete (1);
                                         complete (2);
                                     })
                .withNativeFunction ("emitTestEvents",
                                     [this] (const juce::Array<juce::var>&, auto complete)
                                     {
                                         emitTestEvents();
                                         complete (true);
                                     })
                .withNativeFunction ("report", [this] (const juce::Array<juce::var>& args, auto complete)
                                     { complete (judge (args[0])); })
                .withNativeFunction ("shown",
                                     [this] (const juce::Array<juce::var>&, auto complete)
                                     {
                                         complete (true);
                                         // The last page has drawn its verdict: take the picture and stop.
                                         if (reported)
                                             juce::MessageManager::callAsync ([this] { timerCallback(); });
                                     })
                .withEventListener ("pageEvent", [this] (const juce::var& payload) { pageEvent = payload; });

        if (withWebKit && (badOwnWindow || focusAfterClose) &&
            juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
            juce::X11Symbols::getInstance()->xSetErrorHandler (hostErrorHandler);
        if (withWebKit)
        {
            browser = ZK::JuceWebBrowserComponent::create (options);
            window = std::make_unique<juce::DocumentWindow> ("bridge test", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (false);
            window->setContentNonOwned (browser.get(), false);
            window->setBounds (0, 0, 800, 300);
            window->setVisible (true);
            // Nothing in these modes takes the page away: a lost page is the answer, at once.
            if (latePaint || title.bytes >= 0)
                browser->onPageLost = [this] (const juce::String& reason)
                {
                    std::cout << "PAGE LOST " << reason << std::endl;
                    exitCode = 1;
                    juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
                };
            if (latePaint)
                browser->onOpening = [this] (const juce::String& step, int)
                {
                    if (step.startsWith ("shown"))
                        shownWithPaint (step);
                };
            browser->goToURL (browser->getResourceProviderRoot() +
                              (latePaint ? juce::String ("/late-paint.html") : browser->resourceRootSuffix));
            std::cout << "URL " << browser->getResourceProviderRoot() << "/" << std::endl;
        }
        else
        {
            server = std::make_unique<ZK::bridge::BridgeServer> (options);
            if (!server->start())
                finish (2, "no port");
            std::cout << "URL " << server->getRootUrl() << "/" << std::endl;
        }
        // The deadline for the page's report; it ends the program without one. Beside stress-ng on a machine
        // loaded six times over, WebKit took 40-55 s to bring a page up, so a minute was a deadline that
        // load alone met.
        startTimer (150000);
    }

    ~TestPage() override
    {
        window = nullptr;
        browser = nullptr;
    }

    int exitCode = 2;

private:
    // In the web view, an event emitted while the view is hidden is lost; the page counts "juce::hidden".
    void emitTestEvents()
    {
        auto payload = new juce::DynamicObject();
        payload->setProperty ("value", 7);
        if (browser != nullptr)
        {
            browser->setVisible (false);
            browser->emitEventIfBrowserIsVisible ("juce::hidden", 1);
            browser->setVisible (true);
            browser->emitEventIfBrowserIsVisible ("juce::test", juce::var (payload));
        }
        else
        {
            server->emitEvent ("juce::test", juce::var (payload));
        }
    }

    juce::String judge (const juce::var& seen)
    {
        std::cout << "REPORT " << juce::JSON::toString (seen, true) << std::endl;
        const auto faults = findFaults (seen, pageEvent);
        pageEvent = juce::var(); // the next load must send its own
        const auto verdict =
            faults.isEmpty() ? juce::String ("PASS") : "FAIL: " + faults.joinIntoString ("; ");
        exitCode = (exitCode == 2 || exitCode == 0) && faults.isEmpty() ? 0 : 1;
        std::cout << "VERDICT " << verdict << std::endl;
        // Each load of the page reports once (a reload is a new page with its own bridge state). After
        // the last, the program stops once the page says it shows the verdict ("shown").
        if (--reportsLeft == 0)
            reported = true;
        return verdict;
    }

    void timerCallback() override
    {
        if (stopping)
            return;
        stopping = true;
        stopTimer();
        if (reported && badOwnWindow && browser != nullptr)
        {
            // An id near the top window's, made by this connection and never used.
            auto* display = juce::XWindowSystem::getInstance()->getDisplay();
            const auto missing = (::Window)window->getPeer()->getNativeHandle() + 0x1000;
            XWindowAttributes attributes;
            juce::X11Symbols::getInstance()->xGetWindowAttributes (display, missing, &attributes);
            if (missingWindowErrors != 1)
                exitCode = 1;
        }
        else if (reported && focusAfterClose && browser != nullptr)
        {
            focusAfterClose = false;
            closeWithTheKeyboardInThePage();
            stopping = false;  // the verdict comes on the next tick
            startTimer (1000); // the closed view's deletion runs meanwhile
            return;
        }
        else if (reported && closedClient != 0)
        {
            // What JUCE's handling of a focus-out does with the window the server said had the focus: it
            // walks up from it, one round trip later, when that window may have gone.
            const auto* peer = window->getPeer();
            juce::XWindowSystem::getInstance()->isParentWindowOf ((::Window) peer->getNativeHandle(), closedClient);
            juce::X11Symbols::getInstance()->xSync (juce::XWindowSystem::getInstance()->getDisplay(), False);
            std::cout << "ASKED ABOUT THE GONE WINDOW, " << missingWindowErrors << " ERRORS REACHED THE HOST" << std::endl;
            if (missingWindowErrors != 0)
                exitCode = 1;
        }
        else if (reported && busyClose && browser != nullptr)
        {
            busyClose = false;
            closeWhileBusy();
            stopping = false;  // the verdict comes on the next tick
            startTimer (1000); // whatever the view had queued runs meanwhile
            return;
        }
        else if (reported && killWebView && browser != nullptr)
        {
            killWebView = false;
            killAndTouchTheClient();
            stopping = false;  // the verdict comes on the next tick
            startTimer (1000); // the view's watch notices the end meanwhile
            return;
        }
        if (released)
        {
            std::cout << (calledAfterRelease ? "CALLED AFTER RELEASE" : "NOTHING CALLED AFTER RELEASE")
                      << std::endl;
            if (calledAfterRelease)
                exitCode = 1;
        }
        if (killed)
        {
            const auto reason = browser->getPageLostReason();
            std::cout << "LOST " << reason << std::endl;
            if (!reason.contains ("SIGKILL"))
                exitCode = 1;
        }
        if (reported && title.bytes >= 0)
            checkTitleArgument();
        if (latePaint && !shown)
            std::cout << "NEVER SHOWN" << std::endl;
        else if (!reported && !latePaint)
            std::cout << "VERDICT no report from the page" << std::endl;
        if (screenshot != juce::File())
            saveScreenshot();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    // The view's word that the page shows, beside the page's word that it is about to draw.
    void shownWithPaint (const juce::String& step)
    {
        if (shown)
            return;
        shown = true;
        std::cout << (painting ? "SHOWN AFTER ITS PAINT " : "SHOWN BEFORE ITS PAINT ") << step << std::endl;
        exitCode = painting ? 0 : 1;
        juce::MessageManager::callAsync ([this] { timerCallback(); });
    }

    // What the web view's program was given for the title picture, read from its command line.
    void checkTitleArgument()
    {
        const auto program = newestRunningChild ("twv_webview");
        std::ifstream in ("/proc/" + std::to_string (program) + "/cmdline", std::ios::binary);
        const std::string line{std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()};
        std::vector<std::string> arguments;
        for (size_t start = 0; start < line.size();)
        {
            const auto end = std::min (line.find ('\0', start), line.size());
            arguments.push_back (line.substr (start, end - start));
            start = end + 1;
        }
        const auto given = std::find (arguments.begin(), arguments.end(), "--title-image");
        const bool passed = given != arguments.end() && given + 1 != arguments.end();
        std::cout << "TITLE ARGUMENT " << (passed ? std::to_string ((given + 1)->size()) : std::string ("none"))
                  << (program == 0 ? " (no web view running)" : "") << std::endl;
        if (program == 0 || passed != title.passed)
            exitCode = 1;
    }

    // Blocks the message thread from the kill until the embedded window has been made to work on the
    // client window that went with the process, so that the view's own watch cannot step in first.
    void killAndTouchTheClient()
    {
        const auto children = childProcesses();
        for (const auto child : children)
            kill (child, SIGKILL);
        for (const auto child : children)
        {
            siginfo_t info;
            std::memset (&info, 0, sizeof (info));
            waitid (P_PID, (id_t)child, &info, WEXITED | WNOWAIT);
        }
        auto* peer = window->getPeer();
        const bool gone = !children.empty() && peer != nullptr &&
                          waitUntilNoGrandchildWindows ((unsigned long)peer->getNativeHandle(), 10000);
        std::cout << "KILLED " << children.size() << (gone ? ", window gone" : ", window still there")
                  << std::endl;
        if (!gone)
            exitCode = 1;
        for (auto* child : browser->getChildren())
            if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
                embedded->updateEmbeddedBounds();
        std::cout << "TOUCHED" << std::endl;
        killed = true;
    }

    // The web view's window (the embedded window's one child) gets the keyboard, as a click in the page
    // gives it, and the view is closed; returns once that window has gone with the web view's process.
    void closeWithTheKeyboardInThePage()
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        const auto childrenOf = [&] (::Window parent)
        {
            ::Window root = 0, up = 0, *children = nullptr;
            unsigned int count = 0;
            std::vector<::Window> found;
            if (x->xQueryTree (display, parent, &root, &up, &children, &count) != 0 && children != nullptr)
            {
                found.assign (children, children + count);
                x->xFree (children);
            }
            return found;
        };
        for (const auto host : childrenOf ((::Window) window->getPeer()->getNativeHandle()))
            for (const auto client : childrenOf (host))
                closedClient = client;
        if (closedClient == 0)
        {
            std::cout << "NO WEB VIEW WINDOW" << std::endl;
            exitCode = 1;
            return;
        }
        x->xSetInputFocus (display, closedClient, RevertToParent, CurrentTime);
        x->xSync (display, False);
        browser.reset();
        const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        auto present = [&]
        {
            const auto all = childrenOf (root);
            return std::find (all.begin(), all.end(), closedClient) != all.end();
        };
        while (present() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (20);
        std::cout << (present() ? "WEB VIEW WINDOW STILL THERE" : "CLOSED, WEB VIEW WINDOW GONE") << std::endl;
        if (present())
            exitCode = 1;
    }

    // JUCE's timer thread posts its message again each time the message thread has not answered it for
    // 300 ms, so a view's watch can be queued twice, with the other thread's work between, ahead of the
    // view's deletion.
    void closeWhileBusy()
    {
        const auto owned = [this] (const char* what)
        {
            if (!released)
                return;
            std::cout << "CALLED " << what << std::endl;
            calledAfterRelease = true;
        };
        browser->onPageLost = [owned] (const juce::String&) { owned ("onPageLost"); };
        browser->onOpening = [owned] (const juce::String&, int) { owned ("onOpening"); };
        std::thread other (
            []
            {
                juce::Thread::sleep (150);
                juce::MessageManager::callAsync ([] { juce::Thread::sleep (40); });
            });
        juce::Thread::sleep (450);
        other.join();
        browser.reset();
        released = true;
        std::cout << "RELEASED" << std::endl;
    }

    void finish (int code, const char* why)
    {
        std::cout << "VERDICT " << why << std::endl;
        exitCode = code;
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    }

    void saveScreenshot()
    {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        if (!captureRootWindow (width, height, rgb))
            return;
        juce::Image image (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = &rgb[((size_t)y * (size_t)width + (size_t)x) * 3];
                image.setPixelAt (x, y, juce::Colour (p[0], p[1], p[2]));
            }
        screenshot.deleteFile();
        juce::FileOutputStream out (screenshot);
        juce::PNGImageFormat().writeImageToStream (image, out);
        std::cout << "SCREENSHOT " << screenshot.getFullPathName() << std::endl;
    }

    int reportsLeft;
    juce::File screenshot;
    std::unique_ptr<ZK::bridge::BridgeServer> server;
    ZK::JuceWebBrowserComponent::Owned browser;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::var pageEvent;
    bool reported = false, stopping = false;
    bool killWebView, killed = false;
    bool badOwnWindow;
    bool busyClose, released = false, calledAfterRelease = false;
    bool focusAfterClose;
    ::Window closedClient = 0;
    Title title;
    bool latePaint, painting = false, shown = false;
};
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::StringArray args (argv + 1, argc - 1);
    const auto screenshotAt = args.indexOf ("--screenshot");
    const auto screenshot = screenshotAt >= 0 ? juce::File (args[screenshotAt + 1]) : juce::File();
    int exitCode = 2;
    {
        const auto reportsAt = args.indexOf ("--reports");
        const auto titleAt = args.indexOf ("--title-bytes"), passedAt = args.indexOf ("--title-passed");
        const Title title{titleAt >= 0 ? args[titleAt + 1].getIntValue() : -1,
                          passedAt >= 0 && args[passedAt + 1] == "1"};
        TestPage page (args.contains ("--webkit"), reportsAt >= 0 ? args[reportsAt + 1].getIntValue() : 1,
                       screenshot, args.contains ("--kill-web-view"), args.contains ("--bad-own-window"),
                       args.contains ("--busy-close"), args.contains ("--focus-after-close"), title,
                       args.contains ("--late-paint"));
        juce::MessageManager::getInstance()->runDispatchLoop();
        exitCode = page.exitCode;
    }
    return exitCode;
}
