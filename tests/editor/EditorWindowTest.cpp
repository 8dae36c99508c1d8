#include "PageCall.h"
#include "ProcessorWithPatch.h"
#include "editor/PageProtocol.h"
#include "editor/RNBOAudioEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace juce
{
// Sizes in failures as 1400x370 at 0,0.
inline void PrintTo (const Rectangle<int>& r, std::ostream* os)
{
    *os << r.getWidth() << "x" << r.getHeight() << " at " << r.getX() << "," << r.getY();
}
} // namespace juce

namespace twv_test
{
namespace
{

// How a host answers the editor's request for a size.
struct Host
{
    bool takesSize = true; // false: leaves the window as it is
    bool later = false;    // sets the window's size on a later turn of its loop, not before the request returns
    int widthLimit = 0;    // holds the width to this (0: no limit)
};

// The window a host holds the editor in, as JUCE's VST3 client has it: the editor's own resize asks the
// host, and a host that takes a size sets the window's size and has the editor fill it (its onSize).
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (Host host) : host (host) {}

    void childBoundsChanged (juce::Component* child) override
    {
        if (fillingChild || child == nullptr)
            return;
        ++requests;
        if (!host.takesSize)
            return;
        auto size = juce::Rectangle<int> (child->getWidth(), child->getHeight());
        if (host.widthLimit > 0)
            size.setWidth (std::min (size.getWidth(), host.widthLimit));
        if (!host.later)
            return setSize (size.getWidth(), size.getHeight());
        juce::MessageManager::callAsync (
            [window = juce::Component::SafePointer<HostWindow> (this), size]
            {
                if (window == nullptr)
                    return;
                window->setSize (size.getWidth(), size.getHeight());
                if (window->answered != nullptr)
                    window->answered();
            });
    }

    void resized() override
    {
        if (auto* child = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr)
        {
            const juce::ScopedValueSetter<bool> filling (fillingChild, true);
            child->setBounds (getLocalBounds());
        }
    }

    int requests = 0;
    std::function<void()> answered; // after a later answer has been applied

private:
    const Host host;
    bool fillingChild = false;
};

struct EditorInHostWindow : testing::Test
{
    EditorInHostWindow()
    {
        // The page is played by the test; the web view's own process is not needed.
        unsetenv ("DISPLAY");
    }

    void open (Host host)
    {
        editor.reset (dynamic_cast<ZK::RNBOAudioEditor*> (processor->createEditor()));
        window = std::make_unique<HostWindow> (host);
        window->setSize (editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible (*editor);
        call (ZK::page::function::getPluginState);
    }

    ~EditorInHostWindow() override
    {
        window.reset();
        editor.reset();
    }

    juce::var call (const char* name, juce::Array<juce::var> args = {})
    {
        return callPageFunction (*editor, name, std::move (args));
    }

    // Runs the message loop until the editor and its page fill the window (a host that answers later has
    // answered, or the editor has given up on one that does not), then a little longer for anything still
    // queued.
    void letTheHostAnswer()
    {
        auto* loop = juce::MessageManager::getInstance();
        for (int ms = 0; ms < 3000 && !(editor->getBounds() == window->getLocalBounds() &&
                                         pageArea() == window->getLocalBounds());
             ms += 5)
            loop->runDispatchLoopUntil (5);
        loop->runDispatchLoopUntil (50);
    }

    juce::Component* webView() const
    {
        for (auto* child : editor->getChildren())
            if (dynamic_cast<ZK::JuceWebBrowserComponent*> (child) != nullptr)
                return child;
        return nullptr;
    }

    // Where the page is laid out, in the window's coordinates.
    juce::Rectangle<int> pageArea() const
    {
        if (auto* view = webView())
            return window->getLocalArea (editor.get(), view->getBounds());
        ADD_FAILURE() << "the editor has no web view";
        return {};
    }

    // Every size the page is laid out at, as it happens.
    struct Sizes : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& view, bool, bool wasResized) override
        {
            if (wasResized)
                seen.push_back (view.getBounds().withZeroOrigin());
        }
        std::vector<juce::Rectangle<int>> seen;
    };

    std::unique_ptr<TWVAudioProcessor> processor = makePatchProcessor();
    std::unique_ptr<ZK::RNBOAudioEditor> editor;
    std::unique_ptr<HostWindow> window;
};

// The page fills exactly the window it has, whatever the host does with a size the page asks for: a host
// that follows, at once or from its own loop later, gives the window that size (within the limits); one
// that clamps gives it the clamped size; in one that refuses, the window and the page keep the size they
// had. The page is laid out once, at the size the window ends with, never at a size the window did not
// take. The state keeps the width the window has, whatever was asked.
TEST_F (EditorInHostWindow, ThePageFillsTheWindowWhateverTheHostDoesWithAResize)
{
    struct Case
    {
        const char* what;
        const char* function;
        juce::Array<juce::var> args;
        int askedWidth, askedHeight; // the size the page's request gives
    };
    const Case cases[]{
        {"grip outwards", ZK::page::function::fitWindowInRectangle, {0, 0, 1400, 400}, 1400, 370},
        {"grip inwards", ZK::page::function::fitWindowInRectangle, {0, 0, 1000, 300}, 1000, 273},
        {"stored width", ZK::page::function::setSettingValue, {juce::var ("ui_w"), 1600}, 1600, 419},
        {"width reset", ZK::page::function::setSettingValue, {juce::var ("ui_w"), 0}, 1200, 322},
        {"grip past the smallest", ZK::page::function::fitWindowInRectangle, {0, 0, 500, 200}, 800, 225},
        {"grip past the largest", ZK::page::function::fitWindowInRectangle, {0, 0, 2500, 700}, 1920, 496},
    };
    struct HostCase
    {
        const char* what;
        Host host;
    };
    const HostCase hosts[]{{"host follows at once", {}},
                           {"host follows later", {.later = true}},
                           {"host holds the width to 1300", {.widthLimit = 1300}},
                           {"host holds the width to 1300 later", {.later = true, .widthLimit = 1300}},
                           {"host refuses", {.takesSize = false}}};
    for (const auto& h : hosts)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + ", " + h.what);
            processor->uiWidth = 1100;
            open (h.host);
            const auto before = window->getLocalBounds();
            ASSERT_EQ (before, juce::Rectangle<int> (1100, 298));
            ASSERT_EQ (pageArea(), before);

            // From a later answer on, the page fills the window the host gave, whatever size it is.
            int pageOffTheWindow = 0;
            window->answered = [&]
            {
                if (pageArea() != window->getLocalBounds())
                    ++pageOffTheWindow;
            };
            Sizes sizes;
            webView()->addComponentListener (&sizes);
            call (c.function, c.args);
            letTheHostAnswer();
            webView()->removeComponentListener (&sizes);

            const juce::Rectangle<int> asked (c.askedWidth, c.askedHeight);
            const auto expected = !h.host.takesSize                            ? before
                                  : h.host.widthLimit > 0 && asked.getWidth() > h.host.widthLimit
                                      ? asked.withWidth (h.host.widthLimit)
                                      : asked;
            EXPECT_GT (window->requests, 0); // the host was asked
            EXPECT_EQ (window->getLocalBounds(), expected);
            EXPECT_EQ (pageArea(), window->getLocalBounds());
            EXPECT_EQ (editor->getBounds(), window->getLocalBounds());
            EXPECT_EQ (processor->uiWidth.load(), window->getWidth());
            // Never at a size the window did not take, not even for a moment.
            const std::vector<juce::Rectangle<int>> once{expected};
            EXPECT_EQ (sizes.seen, expected == before ? std::vector<juce::Rectangle<int>>() : once);
            EXPECT_EQ (pageOffTheWindow, 0);

            // The same request again, as a drag goes on: nothing moves, and the state still keeps the
            // window's width, not the request's.
            call (c.function, c.args);
            letTheHostAnswer();
            EXPECT_EQ (window->getLocalBounds(), expected);
            EXPECT_EQ (pageArea(), expected);
            EXPECT_EQ (processor->uiWidth.load(), expected.getWidth());
        }
}

} // namespace
} // namespace twv_test
