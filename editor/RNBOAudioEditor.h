#pragma once

#include "editor/PageFeed.h"
#include "editor/ProgramFiles.h"
#include "editor/ResourceProvider.h"
#include "editor/WindowSize.h"
#include "platform/webview/JuceWebBrowserComponent.h"
#include "plugin/RNBOAudioProcessor.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace ZK
{

// Every host resize is held to the size the editor computed.
class UIConstrainer : public juce::ComponentBoundsConstrainer
{
};

// The plug-in's editor window: a web view showing the embedded page, which talks to the plug-in only
// through the page protocol registered here (initialisation data, native functions, events) and the
// resource provider. Sizes itself from the width the processor keeps in the host state; a timer at the
// feed's frame rate, started when the page first asks for the plug-in state, hands the feed what changed
// and lets it send the page a frame. The page's parameter values are the ones the host is shown
// (patchValue of getShownValue), polled from the start: a host change reaches it whether or not the host runs blocks, and the
// patch's acts reach it once the processor has handed them to the host.
//
// Threads: everything on the message thread. Nothing here runs on the audio thread: the values the host
// is shown are atomics, read by the poll.
class RNBOAudioEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    RNBOAudioEditor (RNBOAudioProcessor& processor, juce::WebBrowserComponent::Options options,
                     const UIDimensions& dimensions);
    ~RNBOAudioEditor() override;

    void resized() override;
    // The window holding the editor changed: a host that answers a resize later has answered.
    void parentSizeChanged() override;
    // The page's background colour, under the web view until the page shows: the window never opens
    // black. The page's own document has the same colour (TWV.html).
    void paint (juce::Graphics& g) override;
    static constexpr std::uint32_t pageBackground = 0xff1e1f20; // rgb(30, 31, 32)

    // The editor's own JSON documents by request path ("draw.json"); nothing for other paths.
    virtual std::optional<juce::var> getResource (const juce::String& name) = 0;

    using Completion = WebBrowserOptions::NativeFunctionCompletion;
    using Arguments = juce::Array<juce::var>;

    // The native functions, as the page calls them (public for the function table).
    void setParamValue (const Arguments&, Completion);
    void setSettingValue (const Arguments&, Completion);
    void fitWindowInRectangle (const Arguments&, Completion);
    void getPluginState (const Arguments&, Completion);
    void loadPluginProgram (const Arguments&, Completion);
    void revealPluginProgram (const Arguments&, Completion);
    void deletePluginProgram (const Arguments&, Completion);
    void exportPluginProgram (const Arguments&, Completion);
    void duplicatePluginProgram (const Arguments&, Completion);
    void importPluginPrograms (const Arguments&, Completion);
    void getPluginPrograms (const Arguments&, Completion);
    void setUIState (const Arguments&, Completion);
    void setState (const Arguments&, Completion);
    void checkForUpdate (const Arguments&, Completion);
    void openProductURL (const Arguments&, Completion);
    void exportPluginPreset (const Arguments&, Completion);
    // A host records the page's edits of a parameter between the begin and the end of its change
    // gesture. A gesture the page leaves open is ended for it when the page goes: when a new page
    // starts (a reload asks for the plug-in state again), when the page is lost, when the editor closes.
    void beginParamGesture (const Arguments&, Completion);
    void endParamGesture (const Arguments&, Completion);

    // The page's protocol registered on top of `options` (exposed for tests of the registration).
    WebBrowserOptions makeOptions (juce::WebBrowserComponent::Options options);

protected:
    RNBOAudioProcessor& processor;

    // What goes to the page and whether its window is on the screen: the web view's, unless a test plays
    // the page.
    virtual void emit (const juce::String& eventId, const juce::var& payload);
    virtual bool isPageSeen() const;

private:
    class ParameterPoll : public juce::Timer
    {
    public:
        explicit ParameterPoll (RNBOAudioEditor& owner) : owner (owner) {}
        void timerCallback() override
        {
            owner.followHostParameters();
            owner.animateOpening();
        }

    private:
        RNBOAudioEditor& owner;
    };

    // How long a host that left its window as it was has to follow a resize from its own loop.
    static constexpr int hostAnswerMs = 500;
    class HostAnswerWait : public juce::Timer
    {
    public:
        explicit HostAnswerWait (RNBOAudioEditor& owner) : owner (owner) {}
        void timerCallback() override { owner.takeWindowSize(); }

    private:
        RNBOAudioEditor& owner;
    };

    void timerCallback() override;
    // Asks for the size the stored width gives and ends at the size of the window that holds the editor,
    // at once when the host answered within the request, else once it has had its chance.
    void computeWindowSize();
    // The editor takes the size of the window that holds it (the host's answer), and the page is laid out.
    void takeWindowSize();
    // The area of the window holding the editor (the host's, in a plug-in), in the editor's coordinates;
    // nothing for an editor in no window.
    std::optional<juce::Rectangle<int>> windowArea() const;
    bool fits (juce::Rectangle<int> window) const;
    // The web view fills the editor, and the host state keeps the editor's width.
    void layOut();
    void pageLost (const juce::String& reason);
    // Hands the feed each parameter whose value shown to the host changed since it was last handed over.
    void followHostParameters();
    // While a slow opening shows the title and the moving bar, repaints them now and then.
    void animateOpening();
    bool showsOpeningCue() const;
    void writePresetExport (const juce::FileChooser& chooser, Completion completion);
    std::string trackName() const;
    juce::RangedAudioParameter* hostParameter (const juce::var& index) const;
    // The parameter a gesture call names by its host index (a number); null for anything else.
    juce::RangedAudioParameter* gestureParameter (const Arguments& args) const;
    void endOpenGestures();

    struct Followed
    {
        RNBO::ParameterIndex index; // the patch's
        int hostIndex;
        float normalised;        // the value the page was last handed (by the feed or the state answer)
        bool pageEdited = false; // the page set the parameter since: it shows its own value
    };
    std::vector<Followed> followed;
    ResourceProvider resources;
    ProgramFiles programs;
    JuceWebBrowserComponent::Owned webView;
    bool lastIsBypassed = false;
    const bool checksStalledProcessing;
    UIConstrainer constrainer;
    bool askingForSize = false;      // a size the page asked for is with the host
    bool resizedWhileAsking = false; // the editor's size changed meanwhile
    bool waitingForHost = false;     // the host has not answered the size asked for yet
    HostAnswerWait hostAnswer{*this};
    const UIDimensions dimensions;
    std::unique_ptr<juce::FileChooser> fileChooser;
    ParameterPoll parameterPoll{*this};
    std::vector<int> openGestures; // host indices, in the order the page began them
    bool pageAsked = false;        // the page has asked for the plug-in state: it is about to show
    int lastCueFrameMs = 0;
    juce::Image openingTitle; // the product's name on an opening's cover
    PageFeed feed;
    SnapshotGate& snapshots = feed.meters(); // what a resize and the page's still reports go to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RNBOAudioEditor)
};

// The page's initialisation data, in registration order.
std::vector<std::pair<juce::String, juce::String>> pageInitialisationData();

// Whether processing has stalled: no block for more than five host blocks (at least 10 ms).
bool isProcessingStalled (std::int64_t nowMs, std::int64_t lastProcessMs, int hostBlockSize,
                          double sampleRate) noexcept;

} // namespace ZK
