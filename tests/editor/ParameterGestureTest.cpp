#include "PageCall.h"
#include "ProcessorWithPatch.h"
#include "editor/PageProtocol.h"
#include "editor/RNBOAudioEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace twv_test
{
namespace
{

// What a host hears from the processor, as a VST3 host does (beginEdit, performEdit, endEdit):
// "begin <index>", "value <index>", "end <index>".
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        heard.push_back ("value " + std::to_string (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        heard.push_back ("begin " + std::to_string (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        heard.push_back ("end " + std::to_string (index));
    }

    std::vector<std::string> heard;
};

// The real editor on the real patch, called as its page calls it: by name, through the functions it
// registers for the page.
struct PageGestures : testing::Test
{
    PageGestures()
    {
        // The page is played by the test; the web view's own process is not needed.
        unsetenv ("DISPLAY");
        editor.reset (dynamic_cast<ZK::RNBOAudioEditor*> (processor->createEditor()));
        processor->addListener (&host);
    }
    ~PageGestures() override
    {
        editor.reset();
        processor->removeListener (&host);
    }

    // Calls the native function `name` and returns its completion value.
    juce::var call (const char* name, juce::Array<juce::var> args = {})
    {
        return callPageFunction (*editor, name, std::move (args));
    }

    ZK::JuceWebBrowserComponent& webView()
    {
        for (auto* child : editor->getChildren())
            if (auto* view = dynamic_cast<ZK::JuceWebBrowserComponent*> (child))
                return *view;
        throw std::logic_error ("the editor has no web view");
    }

    void drag (int index, std::initializer_list<double> values)
    {
        call (ZK::page::function::beginParamGesture, {index});
        for (const double value : values)
            call (ZK::page::function::setParamValue, {index, value});
    }

    static constexpr int decay = 2;
    std::unique_ptr<TWVAudioProcessor> processor = makePatchProcessor();
    std::unique_ptr<ZK::RNBOAudioEditor> editor;
    HostRecorder host;
};

using Heard = std::vector<std::string>;

TEST_F (PageGestures, AHostHearsTheValuesOfAnEditBetweenOneBeginAndOneEnd)
{
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (hostName (*processor, decay), "Decay");
    drag (decay, {10.0, 20.0, 30.0});
    // A second begin for the same parameter, as from a second control on it, is not a second gesture.
    call (ZK::page::function::beginParamGesture, {decay});
    call (ZK::page::function::setParamValue, {decay, 40.0});
    call (ZK::page::function::endParamGesture, {decay});
    // Nothing is open any more: a late end from the page reaches nobody.
    call (ZK::page::function::endParamGesture, {decay});
    EXPECT_EQ (host.heard, (Heard{"begin 2", "value 2", "value 2", "value 2", "value 2", "end 2"}));
}

TEST_F (PageGestures, GesturesOfTwoParametersEndIndependently)
{
    drag (decay, {10.0});
    drag (0, {0.5});
    call (ZK::page::function::endParamGesture, {decay});
    call (ZK::page::function::endParamGesture, {0});
    EXPECT_EQ (host.heard, (Heard{"begin 2", "value 2", "begin 0", "value 0", "end 2", "end 0"}));
}

TEST_F (PageGestures, AnIndexOutsideTheParameterListIsRefusedAndTheHostHearsNothing)
{
    for (const juce::var& index :
         {juce::var (-1), juce::var (processor->getParameters().size()), juce::var ("x")})
        for (const auto* name : {ZK::page::function::beginParamGesture, ZK::page::function::endParamGesture})
            EXPECT_EQ (call (name, {index}), juce::var (false)) << name << " " << index.toString();
    EXPECT_EQ (call (ZK::page::function::beginParamGesture, {decay}), juce::var ("true"));
    EXPECT_EQ (call (ZK::page::function::endParamGesture, {decay}), juce::var ("true"));
    EXPECT_EQ (host.heard, (Heard{"begin 2", "end 2"}));
}

// A page that goes in the middle of a drag never sends its end: the editor ends the gesture for it.
TEST_F (PageGestures, AGestureLeftOpenEndsWhenThePageReloadsOrIsLostOrTheEditorCloses)
{
    struct Case
    {
        const char* what;
        std::function<void (PageGestures&)> pageGoes;
    };
    const Case cases[]{
        {"a new page starts and asks for the state",
         [] (PageGestures& t) { t.call (ZK::page::function::getPluginState); }},
        {"the web view's process ends", [] (PageGestures& t) { t.webView().onPageLost ("killed"); }},
        {"the editor closes", [] (PageGestures& t) { t.editor.reset(); }},
    };
    for (const auto& c : cases)
    {
        if (editor == nullptr)
            editor.reset (dynamic_cast<ZK::RNBOAudioEditor*> (processor->createEditor()));
        host.heard.clear();
        drag (decay, {12.0, 13.0});
        drag (0, {0.25});
        c.pageGoes (*this);
        EXPECT_EQ (host.heard,
                   (Heard{"begin 2", "value 2", "value 2", "begin 0", "value 0", "end 2", "end 0"}))
            << c.what;
    }
}

TEST_F (PageGestures, AHostsOwnGestureIsNotEndedByThePage)
{
    auto* parameter = processor->getParameters()[decay];
    parameter->beginChangeGesture();
    call (ZK::page::function::endParamGesture, {decay});
    call (ZK::page::function::getPluginState);
    editor.reset();
    parameter->endChangeGesture();
    EXPECT_EQ (host.heard, (Heard{"begin 2", "end 2"}));
}

} // namespace
} // namespace twv_test
