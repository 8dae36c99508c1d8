#include "PageCall.h"
#include "ProcessorWithPatch.h"
#include "editor/PageProtocol.h"
#include "editor/RNBOAudioEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace twv_test
{
namespace
{

// The window a host holds the editor in, as JUCE's VST3 client has it: the editor's own resize asks the
// host, and a host that follows sets the window's size at once and has the editor fill it (its onSize);
// one that refuses leaves the window as it is.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (bool follows) : follows (follows) {}

    void childBoundsChanged (juce::Component* child) override
    {
        if (fillingChild || child == nullptr)
            return;
        ++requests;
        if (follows)
            setSize (child->getWidth(), child->getHeight());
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

private:
    const bool follows;
    bool fillingChild = false;
};

struct EditorInHostWindow : testing::Test
{
    EditorInHostWindow()
    {
        // The page is played by the test; the web view's own process is not needed.
        unsetenv ("DISPLAY");
    }

    void open (bool hostFollows)
    {
        editor.reset (dynamic_cast<ZK::RNBOAudioEditor*> (processor->createEditor()));
        window = std::make_unique<HostWindow> (hostFollows);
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
// that follows gives the window that size (within the limits); in one that refuses, the window and the page
// keep the size they had. The state keeps the width the window has, whatever was asked.
TEST_F (EditorInHostWindow, ThePageFillsTheWindowWhetherTheHostFollowsAResizeOrNot)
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
    for (const bool follows : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.what) + (follows ? ", host follows" : ", host refuses"));
            processor->uiWidth = 1100;
            open (follows);
            const auto before = window->getLocalBounds();
            ASSERT_EQ (before, juce::Rectangle<int> (1100, 298));
            ASSERT_EQ (pageArea(), before);

            Sizes sizes;
            webView()->addComponentListener (&sizes);
            call (c.function, c.args);
            webView()->removeComponentListener (&sizes);

            const auto expected = follows ? juce::Rectangle<int> (c.askedWidth, c.askedHeight) : before;
            EXPECT_GT (window->requests, 0); // the host was asked
            EXPECT_EQ (window->getLocalBounds(), expected);
            EXPECT_EQ (pageArea(), window->getLocalBounds());
            EXPECT_EQ (editor->getBounds(), window->getLocalBounds());
            EXPECT_EQ (processor->uiWidth.load(), window->getWidth());
            // Never at a size the window did not take, not even for a moment.
            const std::vector<juce::Rectangle<int>> once{expected};
            EXPECT_EQ (sizes.seen, expected == before ? std::vector<juce::Rectangle<int>>() : once);

            // The same request again, as a drag goes on: nothing moves, and the state still keeps the
            // window's width, not the request's.
            call (c.function, c.args);
            EXPECT_EQ (window->getLocalBounds(), expected);
            EXPECT_EQ (pageArea(), expected);
            EXPECT_EQ (processor->uiWidth.load(), expected.getWidth());
        }
}

} // namespace
} // namespace twv_test
