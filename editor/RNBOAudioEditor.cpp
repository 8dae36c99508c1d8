#include "editor/RNBOAudioEditor.h"

#include "editor/PluginState.h"
#include "editor/PageProtocol.h"
#include "editor/PresetExport.h"
#include "platform/webview/OpeningCover.h"
#include "platform/JsonText.h"
#include "resources/BinaryData.h"
#include "resources/ResourceNames.h"
#include "services/DataFolder.h"
#include "services/DebugLog.h"
#include "services/ServiceSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <utility>

namespace ZK
{
namespace
{
// How often the message thread looks for changed host parameters.
constexpr int parameterPollMs = 15;
// The page reports its console errors with this event, so that hosts and tests can see them in the log.
constexpr const char* consoleErrorEvent = page::pageEvent::consoleError;

using Handler = void (RNBOAudioEditor::*) (const RNBOAudioEditor::Arguments&, RNBOAudioEditor::Completion);
struct NativeFunction
{
    const char* name;
    Handler handler;
};
// The page's native functions, in registration order.
constexpr NativeFunction nativeFunctions[]{
    {page::function::setParamValue, &RNBOAudioEditor::setParamValue},
    {page::function::setSettingValue, &RNBOAudioEditor::setSettingValue},
    {page::function::fitWindowInRectangle, &RNBOAudioEditor::fitWindowInRectangle},
    {page::function::getPluginState, &RNBOAudioEditor::getPluginState},
    {page::function::loadPluginProgram, &RNBOAudioEditor::loadPluginProgram},
    {page::function::revealPluginProgram, &RNBOAudioEditor::revealPluginProgram},
    {page::function::deletePluginProgram, &RNBOAudioEditor::deletePluginProgram},
    {page::function::exportPluginProgram, &RNBOAudioEditor::exportPluginProgram},
    {page::function::duplicatePluginProgram, &RNBOAudioEditor::duplicatePluginProgram},
    {page::function::importPluginPrograms, &RNBOAudioEditor::importPluginPrograms},
    {page::function::getPluginPrograms, &RNBOAudioEditor::getPluginPrograms},
    {page::function::setUIState, &RNBOAudioEditor::setUIState},
    {page::function::setState, &RNBOAudioEditor::setState},
    {page::function::checkForUpdate, &RNBOAudioEditor::checkForUpdate},
    {page::function::openProductURL, &RNBOAudioEditor::openProductURL},
    {page::function::exportPluginPreset, &RNBOAudioEditor::exportPluginPreset},
    {page::function::beginParamGesture, &RNBOAudioEditor::beginParamGesture},
    {page::function::endParamGesture, &RNBOAudioEditor::endParamGesture},
};
static_assert (std::size (nativeFunctions) == page::functionOrder.size());

// Whether a window of another program is in front. On Linux the plug-in shares its process with a host
// whose windows JUCE does not know, so JUCE cannot tell: the editor then behaves as when no window is
// in front and keeps feeding the page.
bool anotherProgramIsInFront()
{
#if JUCE_LINUX || JUCE_BSD
    return false;
#else
    return !juce::Process::isForegroundProcess();
#endif
}

std::int64_t nowMs()
{
    return juce::Time::currentTimeMillis();
}

bool isStallCheckingHost()
{
    const juce::PluginHostType host;
    return host.isAbletonLive() || host.isBitwigStudio();
}

// The product's name as an opening's cover shows it (a PNG picture on the page's background).
juce::MemoryBlock openingTitlePicture()
{
    int size = 0;
    const auto* bytes =
        BinaryData::getNamedResource (BinaryData::resourceNameOf ("opening-title.png").c_str(), size);
    return bytes != nullptr ? juce::MemoryBlock (bytes, static_cast<size_t> (size)) : juce::MemoryBlock();
}

// The host indices of the parameters the page's screen is drawn from.
std::vector<int> screenHostIndices (RNBOAudioProcessor& processor)
{
    const auto& factory = processor.getParameterFactory();
    std::vector<int> indices;
    for (const auto* name : page::screenParameters)
        if (const auto found = factory.nameToIndex.find (name); found != factory.nameToIndex.end())
            if (const auto position = factory.indexToPosition.find (found->second);
                position != factory.indexToPosition.end())
                indices.push_back (position->second);
    return indices;
}

juce::var argument (const RNBOAudioEditor::Arguments& args, int i)
{
    return i < args.size() ? args[i] : juce::var();
}
} // namespace

std::vector<std::pair<juce::String, juce::String>> pageInitialisationData()
{
    constexpr int releaseNumber = 1; // 0 marks a beta build
    return {
        // The page's look is drawn for the "win" family of skins, whatever the system.
        {"osName", "win"},
        {"vendorName", TWV_VENDOR},
        {"productCode", "TWV"},
        {"productName", juce::String (TWV_PRODUCT_NAME) + (releaseNumber == 0 ? " Beta" : "")},
        {"productVersion", "1.0.4"},
        {"productVersionName", ""},
        {"productBuildNumber", "0"},
        {"productBuildTimestamp", "1790336762"},
    };
}

bool isProcessingStalled (std::int64_t now, std::int64_t lastProcess, int hostBlockSize,
                          double sampleRate) noexcept
{
    const double blockMs = sampleRate > 0.0 ? hostBlockSize * 1000.0 / sampleRate : 0.0;
    return static_cast<double> (now) > static_cast<double> (lastProcess) + std::max (10.0, 5.0 * blockMs);
}

RNBOAudioEditor::RNBOAudioEditor (RNBOAudioProcessor& p, juce::WebBrowserComponent::Options options,
                                  const UIDimensions& d)
    : juce::AudioProcessorEditor (p), processor (p),
      resources ([this] (const juce::String& path) { return getResource (path); },
                 &BinaryData::getNamedResource,
                 [] (const juce::String& row) { writeLogLine (row.toStdString(), LogLevel::Error, "UI"); }),
      programs (p, programsFolder()),
      webView (JuceWebBrowserComponent::create (makeOptions (std::move (options)))),
      checksStalledProcessing (isStallCheckingHost()), dimensions (d),
      feed ([this] (const juce::String& eventId, const juce::var& payload) { emit (eventId, payload); },
            [this] { return getResource ("draw.json"); }, screenHostIndices (p))
{
    for (const auto& [index, hostIndex] : p.getParameterFactory().indexToPosition)
        followed.push_back ({index, hostIndex, p.getShownValue (index), false});
    const auto title = openingTitlePicture();
    openingTitle = juce::ImageFileFormat::loadFrom (title.getData(), title.getSize());
    webView->resourceRootSuffix = "/";
    setOpaque (true);
    // Its limits, set by computeWindowSize, hold every host resize to the computed size.
    setConstrainer (&constrainer);
    computeWindowSize();
    // Installing the constrainer with its open limits marked the editor resizable for the host. The size
    // is the page's to change (it asks for it, and the host is told), never the host's: a host that takes a
    // resizable editor's window to the size its window manager imposes is sent back to this one, and the
    // window manager and the host then resize the window back and forth without end, holding the host's
    // thread for seconds at a time.
    setResizable (false, false);
    addAndMakeVisible (*webView);
    webView->goToURL (webView->getResourceProviderRoot() + webView->resourceRootSuffix);
    // As small as can be until the page asks for the plug-in state. Not zero: an X11 window of no size
    // is an X error, which ends the host's process.
    webView->setBounds (0, 0, 1, 1);
    parameterPoll.startTimer (parameterPollMs);
    writeLogLine ("Initialised interface", LogLevel::UI, {});
    webView->onPageLost = [this] (const juce::String& reason) { pageLost (reason); };
    // The opening's timeline, from the view's start: where a slow opening spends its seconds.
    webView->onOpening = [] (const juce::String& step, int ms)
    { writeLogLine ("Opening: " + step.toStdString() + " at " + std::to_string (ms) + " ms", LogLevel::UI, {}); };
    // Seen again, the page gets what changed meanwhile at once, not a frame later.
    webView->onSeenChanged = [this] (bool seen)
    {
        writeLogLine (std::string ("Page seen: ") + (seen ? "1" : "0") + " at " +
                          std::to_string (webView->getMsSinceStart()) + " ms",
                      LogLevel::UI, {});
        if (!seen || !isTimerRunning())
            return;
        followHostParameters();
        timerCallback();
        startTimer (PageFeed::frameMs);
    };
    if (const auto reason = webView->getPageLostReason(); reason.isNotEmpty())
        pageLost (reason);
}

void RNBOAudioEditor::pageLost (const juce::String& reason)
{
    // The view's message about it fills the window; the plug-in and its host parameters go on.
    webView->setBounds (getLocalBounds());
    writeLogLine ("Web view ended: " + reason.toStdString(), LogLevel::Error, "UI");
    endOpenGestures();
}

RNBOAudioEditor::~RNBOAudioEditor()
{
    // First, so that no call from the page reaches this editor while it goes.
    webView.reset();
    endOpenGestures();
    if (processor.getEditorCount() > 0)
    {
        if (isLogEnabled())
            writeLogLine ("Deregistered editor", LogLevel::UI, trackName());
        processor.editorClosed();
    }
    fileChooser.reset();
    writeLogLine ("Released interface", LogLevel::UI, {});
    parameterPoll.stopTimer();
    stopTimer();
}

WebBrowserOptions RNBOAudioEditor::makeOptions (juce::WebBrowserComponent::Options browserOptions)
{
    auto options =
        WebBrowserOptions()
            .withBrowserOptions (std::move (browserOptions))
            .withBackgroundColour (juce::Colour (pageBackground))
            .withOpeningTitleImage (openingTitlePicture())
            .withResourceProvider ([this] (const juce::String& url) { return resources.serveResource (url); })
            .withNativeIntegrationEnabled();
    for (const auto& [name, value] : pageInitialisationData())
        options = options.withInitialisationData (name, value);
    for (const auto& function : nativeFunctions)
        options = options.withNativeFunction (
            function.name, [this, handler = function.handler] (const Arguments& args, Completion completion)
            { (this->*handler) (args, std::move (completion)); });
    return options
        .withEventListener (consoleErrorEvent, [] (const juce::var& message)
                            { writeLogLine (message.toString().toStdString(), LogLevel::Error, "console"); })
        .withEventListener (page::pageEvent::screenStill, [this] (const juce::var& payload)
                            { snapshots.pageIsStill (payload.getProperty ("frame", {}), payload.getProperty ("placesSources", true)); });
}

std::string RNBOAudioEditor::trackName() const
{
    return processor.trackData.name.get().toStdString();
}

void RNBOAudioEditor::computeWindowSize()
{
    const auto size = ZK::computeWindowSize (dimensions, processor.uiWidth.load());
    const auto windowBefore = windowArea();
    {
        // The page is laid out once, at the size the window ends with.
        const juce::ScopedValueSetter<bool> asking (askingForSize, true);
        constrainer.setSizeLimits (size.width, size.height, size.width, size.height);
        setSize (size.width, size.height); // asks the host, through the window holding the editor
    }
    // A host that follows or limits the size has resized that window before the request returns, and the
    // editor ends at the window's size. One that left the window as it was may still follow from its own
    // loop (VST3 lets it answer later): until the window changes or the host has had a while, the page
    // stays as the window is. The page never lays out at a size the window does not have (cut off past its
    // edge with the resize grip, or in a corner of it).
    if (const auto window = windowArea(); window && !fits (*window) && window == windowBefore)
    {
        waitingForHost = true;
        hostAnswer.startTimer (hostAnswerMs);
        processor.uiWidth.store (window->getWidth());
        return;
    }
    takeWindowSize();
}

void RNBOAudioEditor::takeWindowSize()
{
    waitingForHost = false;
    hostAnswer.stopTimer();
    if (const auto window = windowArea(); window && !fits (*window))
    {
        const juce::ScopedValueSetter<bool> asking (askingForSize, true);
        constrainer.setSizeLimits (window->getWidth(), window->getHeight(), window->getWidth(), window->getHeight());
        setSize (window->getWidth(), window->getHeight());
    }
    if (std::exchange (resizedWhileAsking, false))
        layOut();
    // The host state keeps the width the window really has, never a request outside the limits (which
    // would not resize the window when it is at a limit already).
    processor.uiWidth.store (getWidth());
}

void RNBOAudioEditor::parentSizeChanged()
{
    // The host's answer: a window that holds the editor takes the window's size as it changes, so this
    // is the only sign of a host that gave the window the size asked for.
    if (waitingForHost && !askingForSize)
        takeWindowSize();
}

std::optional<juce::Rectangle<int>> RNBOAudioEditor::windowArea() const
{
    auto* window = getParentComponent();
    if (window == nullptr)
        return std::nullopt;
    return getLocalArea (window, window->getLocalBounds());
}

bool RNBOAudioEditor::fits (juce::Rectangle<int> window) const
{
    // A scaled editor's window is rounded to whole pixels of the host's.
    return std::abs (window.getWidth() - getWidth()) <= 1 && std::abs (window.getHeight() - getHeight()) <= 1;
}

void RNBOAudioEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (pageBackground));
    if (!showsOpeningCue())
        return;
    // As the web view's own cover draws it once the page has asked for the state, to the pixel: the name's
    // picture, a line under it and a segment sliding along the line.
    const auto parts =
        openingCover::layout (getWidth(), getHeight(), openingTitle.getWidth(), openingTitle.getHeight(),
                              webView->getMsSinceStart() - openingCover::cueAfterMs);
    g.drawImageAt (openingTitle, parts.title.x, parts.title.y);
    for (const auto& [box, colour] : {std::pair (parts.line, openingCover::lineColour),
                                      std::pair (parts.segment, openingCover::segmentColour)})
    {
        g.setColour (juce::Colour (colour));
        g.fillRect (box.x, box.y, box.width, box.height);
    }
}

bool RNBOAudioEditor::showsOpeningCue() const
{
    return !pageAsked && webView->getPageLostReason().isEmpty() &&
           webView->getMsSinceStart() >= openingCover::cueAfterMs;
}

void RNBOAudioEditor::animateOpening()
{
    if (!showsOpeningCue())
        return;
    const auto ms = webView->getMsSinceStart();
    if (ms - lastCueFrameMs < openingCover::frameMs)
        return;
    lastCueFrameMs = ms;
    repaint();
}

void RNBOAudioEditor::resized()
{
    if (askingForSize)
        resizedWhileAsking = true;
    else if (waitingForHost)
        takeWindowSize(); // the host's answer, whatever size it gave
    else
        layOut();
}

void RNBOAudioEditor::layOut()
{
    snapshots.again(); // the screen is drawn at the new size
    webView->setBounds (getLocalBounds());
    processor.uiWidth.store (getWidth());
    writeLogLine ("Resized interface: " + std::to_string (getX()) + " " + std::to_string (getY()) + " " +
                      std::to_string (getWidth()) + " " + std::to_string (getHeight()),
                  LogLevel::UI, {});
}

void RNBOAudioEditor::emit (const juce::String& eventId, const juce::var& payload)
{
    if (const auto dropped = webView->emitEventIfBrowserIsVisible (eventId, payload); dropped > 0)
        writeLogLine ("Page event queue full: " + std::to_string (dropped) +
                          " older events dropped, the newest of each value kept",
                      LogLevel::Error, "UI");
}

bool RNBOAudioEditor::isPageSeen() const
{
    return webView->isPageSeen();
}

void RNBOAudioEditor::followHostParameters()
{
    for (auto& [index, hostIndex, normalised, pageEdited] : followed)
    {
        const auto now = processor.getShownValue (index);
        // Compared as bits: a NaN a host gave is handed over once, not at every poll.
        if (!std::exchange (pageEdited, false) &&
            std::bit_cast<std::uint32_t> (now) == std::bit_cast<std::uint32_t> (normalised))
            continue;
        // The value recorded is the one sent: read again, a host change meanwhile would be sent unrecorded,
        // and a change back to the recorded value then never sent.
        normalised = now;
        feed.parameter (hostIndex, patchValue (processor, index, now));
    }
}

void RNBOAudioEditor::timerCallback()
{
    if (anotherProgramIsInFront())
        return;

    if ((processor.pluginData.flags.fetch_and (static_cast<std::uint8_t> (~PluginData::sendStateFlag)) &
         PluginData::sendStateFlag) != 0)
        feed.state (processor.pluginData.toVar());

    if (checksStalledProcessing)
    {
        const auto& timing = processor.getBlockTiming();
        const bool stalled = isProcessingStalled (nowMs(), timing.lastProcessTime.load(),
                                                  timing.hostBlockSize.load(), timing.sampleRate.load());
        if (stalled != lastIsBypassed)
        {
            lastIsBypassed = stalled;
            feed.bypass (stalled);
        }
    }

    if (const auto reply = processor.takeVersionCheckResult(); reply.isNotEmpty())
    {
        // The reply comes from the network: a text the bounded parser refuses reaches the page as nothing.
        juce::String error;
        feed.versionCheck (parseJsonText (reply.toStdString(), error).value_or (juce::var()));
    }

    if (processor.trackData.changed.exchange (false))
        feed.track (processor.trackData.toVar());

    // Only where it can be seen: a hidden page would redraw for nobody. What changed meanwhile waits.
    const bool seen = isPageSeen();
    // Polled again as the frame goes: a value polled before a call that has since changed it (a program's
    // load, whose answer the page already holds) would otherwise go out after that answer and take the
    // page back.
    followHostParameters();
    feed.frame (seen);

    const int blocks = processor.getBlockTiming().blockCount.load();
    if (isLogEnabled() && blocks > 0)
    {
        auto& stats = processor.debugStatistics;
        writeLogLine ("Processed " + std::to_string (blocks) + " buffers:\t {" +
                          std::to_string (stats.minBlockSize.load()) + ", " +
                          std::to_string (stats.maxBlockSize.load()) + "} samples in {" +
                          std::to_string (stats.minChannels.load()) + ", " +
                          std::to_string (stats.maxChannels.load()) + "} channels",
                      LogLevel::Trace, {});
        stats.reset();
    }
}

juce::RangedAudioParameter* RNBOAudioEditor::hostParameter (const juce::var& index) const
{
    const auto& parameters = processor.getParameters();
    const int i = static_cast<int> (index);
    return juce::isPositiveAndBelow (i, parameters.size())
               ? dynamic_cast<juce::RangedAudioParameter*> (parameters[i])
               : nullptr;
}

void RNBOAudioEditor::setParamValue (const Arguments& args, Completion complete)
{
    const int index = static_cast<int> (argument (args, 0));
    // The page only sends indices it was given; anything else changes nothing.
    if (auto* parameter = hostParameter (index))
    {
        const auto& range = parameter->getNormalisableRange();
        const float value =
            range.snapToLegalValue (static_cast<float> (static_cast<double> (argument (args, 1))));
        parameter->setValueNotifyingHost (range.convertTo0to1 (value));
        // The page shows its own value now, not the one it was last handed: the next poll hands it the
        // host's, even where a host change back to the handed one came first.
        for (auto& entry : followed)
            if (entry.hostIndex == index)
                entry.pageEdited = true;
        if (isLogEnabled())
            writeLogLine ("Changed param #" + std::to_string (index), LogLevel::UI, trackName());
    }
    complete ("true");
}

juce::RangedAudioParameter* RNBOAudioEditor::gestureParameter (const Arguments& args) const
{
    const auto index = argument (args, 0);
    return index.isInt() || index.isInt64() || index.isDouble() ? hostParameter (index) : nullptr;
}

void RNBOAudioEditor::beginParamGesture (const Arguments& args, Completion complete)
{
    auto* parameter = gestureParameter (args);
    if (parameter == nullptr)
    {
        complete (false);
        return;
    }
    const int index = parameter->getParameterIndex();
    // A host is told of one gesture per parameter at a time.
    if (std::find (openGestures.begin(), openGestures.end(), index) == openGestures.end())
    {
        openGestures.push_back (index);
        parameter->beginChangeGesture();
    }
    complete ("true");
}

void RNBOAudioEditor::endParamGesture (const Arguments& args, Completion complete)
{
    auto* parameter = gestureParameter (args);
    if (parameter == nullptr)
    {
        complete (false);
        return;
    }
    // Only a gesture this editor began is ended: the host may have one of its own.
    if (const auto open =
            std::find (openGestures.begin(), openGestures.end(), parameter->getParameterIndex());
        open != openGestures.end())
    {
        openGestures.erase (open);
        parameter->endChangeGesture();
    }
    complete ("true");
}

void RNBOAudioEditor::endOpenGestures()
{
    const auto open = std::exchange (openGestures, {});
    for (const int index : open)
        if (auto* parameter = hostParameter (index))
            parameter->endChangeGesture();
}

void RNBOAudioEditor::setSettingValue (const Arguments& args, Completion complete)
{
    if (argument (args, 0).toString() == "ui_w")
    {
        processor.uiWidth.store (
            static_cast<int> (static_cast<float> (static_cast<double> (argument (args, 1)))));
        computeWindowSize();
    }
    complete ("true");
}

void RNBOAudioEditor::fitWindowInRectangle (const Arguments& args, Completion complete)
{
    processor.uiWidth.store (widthToFitRectangle (dimensions, static_cast<int> (argument (args, 2)),
                                                  static_cast<int> (argument (args, 3))));
    computeWindowSize();
    complete (true);
}

void RNBOAudioEditor::getPluginState (const Arguments& args, Completion complete)
{
    // Each page asks for the state once, as it starts: a gesture still open belongs to the page before.
    endOpenGestures();
    if (!std::exchange (pageAsked, true))
        repaint(); // without the opening's cue
    writeLogLine ("Opening: page asked for the plug-in state at " + std::to_string (webView->getMsSinceStart()) + " ms",
                  LogLevel::UI, {});
    resized();
    std::vector<HandedValue> handed;
    const auto state = pluginStateObject (processor, args, checksStalledProcessing && lastIsBypassed,
                                          programs.list(), std::cout, &handed);
    // The page shows what the answer holds: the next poll hands it whatever differs from that, a host
    // change back to the value polled before the answer included.
    for (const auto& [index, normalised] : handed)
        for (auto& entry : followed)
            if (entry.index == index)
            {
                entry.normalised = normalised;
                entry.pageEdited = false;
            }
    startTimer (PageFeed::frameMs);
    complete (state);
}

void RNBOAudioEditor::loadPluginProgram (const Arguments& args, Completion complete)
{
    complete (programs.load (static_cast<int> (argument (args, 0)), static_cast<int> (argument (args, 1)),
                             argument (args, 2).toString()));
}

void RNBOAudioEditor::revealPluginProgram (const Arguments& args, Completion complete)
{
    programs.reveal (argument (args, 0).toString());
    complete (true);
}

void RNBOAudioEditor::deletePluginProgram (const Arguments& args, Completion complete)
{
    complete (programs.remove (argument (args, 0).toString()));
}

void RNBOAudioEditor::exportPluginProgram (const Arguments& args, Completion complete)
{
    complete (programs.exportProgram (argument (args, 0).toString()));
}

void RNBOAudioEditor::duplicatePluginProgram (const Arguments& args, Completion complete)
{
    complete (programs.duplicate (argument (args, 0).toString(), argument (args, 1).toString()));
}

void RNBOAudioEditor::importPluginPrograms (const Arguments& args, Completion complete)
{
    complete (programs.importPrograms (argument (args, 0)));
}

void RNBOAudioEditor::getPluginPrograms (const Arguments&, Completion complete)
{
    complete (programs.list());
}

void RNBOAudioEditor::setUIState (const Arguments& args, Completion complete)
{
    processor.pluginData.uiState = argument (args, 0);
    complete ("true");
}

void RNBOAudioEditor::setState (const Arguments& args, Completion complete)
{
    processor.setPluginState (argument (args, 0));
    complete ("true");
}

void RNBOAudioEditor::checkForUpdate (const Arguments&, Completion complete)
{
    processor.getBackend().checkForUpdate();
    complete (juce::String());
}

void RNBOAudioEditor::openProductURL (const Arguments&, Completion complete)
{
    // The store lives on the maker's web service; without one configured there is nothing to open.
    const auto address = ServiceSettings::usableAddress (ServiceSettings::fromEnvironment().apiAddress);
    if (address.isNotEmpty())
        juce::URL (address + "/get/twv/").launchInDefaultBrowser();
    complete (juce::String());
}

void RNBOAudioEditor::exportPluginPreset (const Arguments&, Completion complete)
{
    const auto desktop = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    const auto initial = desktop == juce::File()
                             ? juce::File()
                             : desktop.getChildFile (juce::String (TWV_PRODUCT_NAME) + ".json");
    fileChooser = std::make_unique<juce::FileChooser> (
        "Please select where to export the current preset (.json file)", initial, "*.json");
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [this, complete = std::move (complete)] (const juce::FileChooser& chooser)
                              { writePresetExport (chooser, complete); });
}

void RNBOAudioEditor::writePresetExport (const juce::FileChooser& chooser, Completion complete)
{
    const auto file = chooser.getResult();
    if (file.getFullPathName().isEmpty())
    {
        complete (false);
        return;
    }
    complete (writePresetExportFile (processor.getParameterInterface(), file));
}

} // namespace ZK
