// Runs the real plug-in (processor, patch and editor with its native functions and bridge) without a
// window, so that a browser driven by a test can load the editor's page from the editor's own loopback
// server, as the web view would:
//   twv_page_host
// prints "URL <address to open>" and serves until "quit" or the end of its standard input.
// An audio thread processes a block of silence every 10 ms, so parameter changes reach the patch and
// come back to the page as they do in a host. Commands on standard input, one per line:
//   index <parameter name>      -> "INDEX <name> <host index>" (-1 when unknown)
//   get <host index>            -> "VALUE <index> <value in the parameter's units>"
//   set <host index> <value>    -> the host changes the parameter (as automation does); "SET <index>"
//   width                       -> "WIDTH <editor width the processor keeps>"
//   edits                       -> "EDITS" and what a host heard of the parameters since the last
//                                  "edits", in order, as words "begin:<index>", "value:<index>",
//                                  "end:<index>" (a VST3 host's beginEdit, performEdit, endEdit)
//   settle <number>             -> once every parameter change the plug-in had taken before the command
//                                  has been through the patch and its echo handed to the page, sends the
//                                  page the event "twv::settled" with <number>; then "SETTLED <number>"
//                                  (while the audio is paused, not before it plays again)
//   pause, play                 -> the audio thread stops or goes on processing, as a host that stops
//                                  its engine: the patch takes no change in meanwhile (the page still
//                                  follows the host's values); "PAUSED", "PLAYING"
//   noise, silence              -> the audio thread's blocks hold noise from now on, or silence again
//                                  (as from the start); "NOISE", "SILENCE"
//   quit
// The data folder is a fresh scratch folder, so the user's own programs and settings stay untouched.
#include "tools/support/UniqueFolder.h"
#include "platform/webview/JuceWebBrowserComponent.h"
#include "plugin/RNBOAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

juce::RangedAudioParameter* parameterAt (juce::AudioProcessor& processor, int index)
{
    const auto& parameters = processor.getParameters();
    if (index < 0 || index >= parameters.size())
        return nullptr;
    return dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
}

// Plays the host's audio thread: one block of silence per block period, until stopped.
class AudioThread
{
public:
    // Blocks processed so far.
    std::atomic<long> blocks{0};
    // False while paused: the thread processes nothing.
    std::atomic<bool> playing{true};
    // True while the blocks hold noise rather than silence.
    std::atomic<bool> noisy{false};

    explicit AudioThread (juce::AudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        running.store (false);
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (64);
        while (running.load())
        {
            if (playing.load())
            {
                block.clear();
                if (noisy.load())
                    for (int channel = 0; channel < block.getNumChannels(); ++channel)
                        for (int i = 0; i < blockSize; ++i)
                            block.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
                processor.processBlock (block, midi);
                blocks.fetch_add (1);
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running{true};
    std::thread thread;
};

// Hears the processor as a host does. The page's edits arrive on the message thread, the patch's own
// changes may come from others.
class HostEdits : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        note ("value:", index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        note ("begin:", index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        note ("end:", index);
    }

    std::vector<std::string> take()
    {
        std::lock_guard guard (lock);
        return std::exchange (heard, {});
    }

private:
    void note (const char* what, int index)
    {
        std::lock_guard guard (lock);
        heard.push_back (what + std::to_string (index));
    }

    std::mutex lock;
    std::vector<std::string> heard;
};

// Answers "settle" commands, one at a time in order. A change the plug-in took before the command
// reaches the patch in the first block that starts after it; the patch's notices of that block reach the
// host parameters at the processor's notice poll (a 10 ms timer on the message thread), and the page at
// the editor's parameter poll after it (15 ms). JUCE runs due timers in the order they fall due, so a
// timer started once that block has ended, for twice the editor's period, runs after both polls have run
// once after the block: the echo is on the page's event stream before the marker.
class Settler : private juce::Timer
{
public:
    Settler (AudioThread& a, std::function<void (int)> settled) : audio (a), onSettled (std::move (settled))
    {
    }

    void add (int number)
    {
        pending.push_back ({number, audio.blocks.load() + 2});
        if (pending.size() == 1)
            startTimer (blockPollMs);
    }

private:
    static constexpr int blockPollMs = 2;
    static constexpr int afterEditorPollMs = 2 * 15;

    void timerCallback() override
    {
        auto& front = pending.front();
        if (!front.blockDone)
        {
            if (audio.blocks.load() < front.untilBlocks)
                return;
            front.blockDone = true;
            startTimer (afterEditorPollMs);
            return;
        }
        const int number = front.number;
        pending.pop_front();
        if (pending.empty())
            stopTimer();
        else
            startTimer (blockPollMs);
        onSettled (number);
    }

    struct Pending
    {
        int number;
        long untilBlocks;
        bool blockDone = false;
    };
    AudioThread& audio;
    std::function<void (int)> onSettled;
    std::deque<Pending> pending;
};

class PageHost
{
public:
    PageHost()
    {
        processor.reset (createPluginFilter());
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        processor->addListener (&edits);
        audio = std::make_unique<AudioThread> (*processor);
        editor.reset (processor->createEditor());
        settler =
            std::make_unique<Settler> (*audio,
                                       [this] (int number)
                                       {
                                           if (auto* view = webView())
                                               view->emitEventIfBrowserIsVisible ("twv::settled", number);
                                           std::cout << "SETTLED " << number << std::endl;
                                       });
    }

    ~PageHost()
    {
        settler = nullptr;
        editor = nullptr;
        audio = nullptr;
        processor->removeListener (&edits);
        processor->releaseResources();
    }

    ZK::JuceWebBrowserComponent* webView() const
    {
        for (auto* child : editor->getChildren())
            if (auto* view = dynamic_cast<ZK::JuceWebBrowserComponent*> (child))
                return view;
        return nullptr;
    }

    juce::String pageAddress() const
    {
        if (auto* view = webView())
            if (const auto root = view->getResourceProviderRoot(); root.isNotEmpty())
                return root + "/";
        return {};
    }

    // Message thread.
    void command (const juce::String& line)
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        const auto verb = words[0];
        if (verb == "index")
        {
            const auto name = line.fromFirstOccurrenceOf (" ", false, false);
            int found = -1;
            for (auto* parameter : processor->getParameters())
                if (parameter->getName (1024) == name)
                    found = parameter->getParameterIndex();
            std::cout << "INDEX " << name << " " << found << std::endl;
        }
        else if (verb == "edits")
        {
            std::cout << "EDITS";
            for (const auto& word : edits.take())
                std::cout << " " << word;
            std::cout << std::endl;
        }
        else if (verb == "settle" && words.size() == 2 && words[1].containsOnly ("0123456789"))
        {
            settler->add (words[1].getIntValue());
        }
        else if (verb == "pause" || verb == "play")
        {
            audio->playing.store (verb == "play");
            std::cout << (verb == "play" ? "PLAYING" : "PAUSED") << std::endl;
        }
        else if (verb == "noise" || verb == "silence")
        {
            audio->noisy.store (verb == "noise");
            std::cout << (verb == "noise" ? "NOISE" : "SILENCE") << std::endl;
        }
        else if (verb == "width")
        {
            if (auto* product = dynamic_cast<ZK::RNBOAudioProcessor*> (processor.get()))
                std::cout << "WIDTH " << product->uiWidth.load() << std::endl;
        }
        else if (auto* parameter = parameterAt (*processor, words[1].getIntValue()); parameter != nullptr)
        {
            if (verb == "get")
            {
                std::cout << "VALUE " << words[1] << " "
                          << juce::String (parameter->convertFrom0to1 (parameter->getValue()), 6)
                          << std::endl;
            }
            else if (verb == "set")
            {
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (words[2].getFloatValue()));
                std::cout << "SET " << words[1] << std::endl;
            }
        }
        else
        {
            std::cout << "ERROR " << line << std::endl;
        }
    }

private:
    HostEdits edits;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Settler> settler;
};

juce::File makeScratchFolder()
{
    const auto folder = makeUniqueTempFolder ("twv_page_host");
    if (folder == juce::File())
    {
        std::fputs ("page host: no scratch folder could be made\n", stderr);
        std::exit (1);
    }
    setenv ("TWV_TEST_DATA_FOLDER", folder.getFullPathName().toRawUTF8(), 1);
    return folder;
}
} // namespace

int main()
{
    // Without a display the web view's own WebKit child cannot start, which leaves the page to the
    // test's browser alone; a broken pipe to that child must not end this program.
    std::signal (SIGPIPE, SIG_IGN);
    const auto scratch = makeScratchFolder();
    int exitCode = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        PageHost host;
        const auto address = host.pageAddress();
        if (address.isEmpty())
        {
            std::cout << "ERROR the editor's bridge did not start" << std::endl;
            exitCode = 1;
        }
        else
        {
            std::cout << "URL " << address << std::endl;
            std::thread input (
                [&host]
                {
                    std::string line;
                    while (std::getline (std::cin, line) && line != "quit")
                        juce::MessageManager::callAsync ([&host, line] { host.command (line); });
                    juce::MessageManager::callAsync (
                        [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
                });
            juce::MessageManager::getInstance()->runDispatchLoop();
            input.join();
        }
    }
    scratch.deleteRecursively();
    return exitCode;
}
