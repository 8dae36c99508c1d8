// twv_testhost: loads a VST3 bundle through JUCE's hosting, like a DAW, for tests and demos.
//
//   twv_testhost info   BUNDLE [--rate R] [--block B] [--set NAME=VALUE]... [--state-in FILE]
//   twv_testhost render BUNDLE --in IN.wav --out OUT.wav [--rate R] [--block B | --blocks B1,B2,...]
//                       [--set NAME=VALUE]... [--tail SECONDS] [--state-in FILE] [--state-out FILE]
//                       [--save-every MS [--restore] [--fifo]] [--automate NAME=VALUE@SECONDS]...
//   twv_testhost state  BUNDLE --out FILE [--state-in FILE] [--set NAME=VALUE]...
//   twv_testhost editor BUNDLE [--timeout SECONDS] [--reopen | --openings N] [--screenshot FILE.png]
//                       [--bare-display] [--native-title-bar] [--env-file FILE] [check flags...]
//                       (each kind of check and its flags: editor/checks/, listed in docs/developing.md)
//   any command:        [--gtk2]   GTK 2 loaded into the process and initialised first, as Ardour has it
//   twv_testhost soak   BUNDLE --seconds S --seed N [--rate R] [--max-block B] [--programs FILE]
//   twv_testhost rtf    BUNDLE|LV2-URI [--rate R] [--block B] [--seconds S]   (Measure.cpp)
//   twv_testhost memory BUNDLE [--rate R] [--block B]
//
// --set NAME=VALUE converts VALUE with the plug-in's own text conversion (as a host's text entry
// does); NAME=@X sets the normalised value X in [0, 1]. Settings apply after --state-in.
// --automate NAME=VALUE@SECONDS sets VALUE (as --set) before the block that contains that time, as a
// host's automation lands at a block boundary; several may name the same parameter.
// Errors print one line on stderr and exit with status 1.

#include "tools/support/UniqueFolder.h"
#include "Arguments.h"
#include "editor/EditorSession.h"
#include "HostedPlugin.h"
#include "Soak.h"
#include "Measure.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include <algorithm>
#include <dlfcn.h>
#include <atomic>
#include <iostream>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <thread>

using testhost::Failure;
using testhost::HostedPlugin;
using testhost::positiveInt;

namespace
{
struct Options
{
    juce::String command, bundle, in, out, stateIn, stateOut, envFile;
    double rate = 48000.0;
    std::vector<int> blocks{512};
    double tailSeconds = 0.0;
    juce::StringArray settings;
    juce::StringArray automation;
    testhost::EditorCommand editor;
    int saveEveryMs = 0;
    bool restore = false;
    bool fifo = false;
    bool gtk2 = false;
};

Options parse (const juce::StringArray& args)
{
    if (args.size() < 2)
        throw Failure ("usage: twv_testhost info|render|state|editor BUNDLE [options]");
    Options o;
    o.command = args[0];
    o.bundle = args[1];
    const auto editorFlags = o.editor.flags();
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= args.size())
                throw Failure ("missing value after " + a.toStdString());
            return args[++i];
        };
        if (a == "--rate")
            o.rate = testhost::sampleRate (next());
        else if (a == "--block")
            o.blocks = {positiveInt (next(), "--block")};
        else if (a == "--blocks")
        {
            o.blocks.clear();
            for (auto& b : juce::StringArray::fromTokens (next(), ",", ""))
                o.blocks.push_back (positiveInt (b.trim(), "--blocks"));
        }
        else if (a == "--in")
            o.in = next();
        else if (a == "--out")
            o.out = next();
        else if (a == "--set")
            o.settings.add (next());
        else if (a == "--automate")
            o.automation.add (next());
        else if (a == "--tail")
        {
            o.tailSeconds = next().getDoubleValue();
            if (!(o.tailSeconds >= 0.0 && o.tailSeconds <= 600.0))
                throw Failure ("tail out of range: " + args[i].toStdString());
        }
        else if (a == "--state-in")
            o.stateIn = next();
        else if (a == "--state-out")
            o.stateOut = next();
        else if (a == "--env-file")
            o.envFile = next();
        else if (a == "--gtk2")
            o.gtk2 = true;
        else if (a == "--save-every")
            o.saveEveryMs = positiveInt (next(), "--save-every");
        else if (a == "--restore")
            o.restore = true;
        else if (a == "--fifo")
            o.fifo = true;
        else if (const auto flag = std::find_if (editorFlags.begin(), editorFlags.end(),
                                                 [&a] (const auto& f) { return a == f.name; });
                 flag != editorFlags.end())
            flag->set (flag->value != nullptr ? next() : juce::String());
        else
            throw Failure ("unknown option: " + a.toStdString());
    }
    o.editor.checkFlags();
    return o;
}

// A host on GTK 2 (Ardour): the library in the process's global scope, initialised on the message
// thread, before any plug-in is loaded.
void loadGtk2()
{
    auto* gtk = dlopen ("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (gtk == nullptr)
        throw Failure (std::string ("GTK 2 could not be loaded: ") + dlerror());
    auto* init = reinterpret_cast<void (*) (int*, char***)> (dlsym (gtk, "gtk_init"));
    if (init == nullptr)
        throw Failure ("GTK 2 has no gtk_init");
    init (nullptr, nullptr);
    const auto* major = static_cast<const unsigned*> (dlsym (gtk, "gtk_major_version"));
    std::cout << "GTK " << (major != nullptr ? *major : 0u) << " initialised" << std::endl;
}

juce::File fileArg (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::AudioProcessor::BusesLayout layout (int ins, int outs)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    return l;
}

void prepare (HostedPlugin& host, int inputs, double rate, int maxBlock)
{
    auto& p = host.instance();
    if (!p.setBusesLayout (layout (inputs, 2)))
        throw Failure ("the plug-in refused " + std::to_string (inputs) +
                       " input channel(s) with a stereo output");
    p.setRateAndBufferSizeDetails (rate, maxBlock);
    p.prepareToPlay (rate, maxBlock);
}

void applyStateAndSettings (HostedPlugin& host, const Options& o)
{
    if (o.stateIn.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (!fileArg (o.stateIn).loadFileAsData (state))
            throw Failure ("cannot read state file: " + o.stateIn.toStdString());
        host.restoreState (state);
    }
    for (auto& s : o.settings)
        host.applySetting (s);
    HostedPlugin::pumpMessages (20);
    // What is read next (latency, tail) must be what the plug-in reports for this rate, block and state.
    host.takeLatencyNotice();
}

// One --automate step: its setting and the sample its time falls on.
struct AutomationStep
{
    double sample;
    HostedPlugin::Setting setting;
};

std::vector<AutomationStep> automationSteps (HostedPlugin& host, const Options& o)
{
    std::vector<AutomationStep> steps;
    for (const auto& a : o.automation)
    {
        const int at = a.lastIndexOfChar ('@');
        const auto timeText = a.substring (at + 1).trim();
        const double seconds = timeText.getDoubleValue();
        if (at <= 0 || timeText.isEmpty() || !timeText.containsOnly ("0123456789.") ||
            !(seconds >= 0.0 && seconds <= 86400.0))
            throw Failure ("an automation step must look like NAME=VALUE@SECONDS: " + a.toStdString());
        steps.push_back ({seconds * o.rate, host.resolveSetting (a.substring (0, at))});
    }
    // Steps at the same time keep the order they were given in.
    std::stable_sort (steps.begin(), steps.end(),
                      [] (const auto& x, const auto& y) { return x.sample < y.sample; });
    return steps;
}

void writeState (HostedPlugin& host, const juce::String& path)
{
    const auto state = host.saveState();
    const auto file = fileArg (path);
    // replaceWithData deletes the file for an empty block; an empty state is still a state.
    const bool written = state.isEmpty() ? (file.deleteFile() && file.create().wasOk())
                                         : file.replaceWithData (state.getData(), state.getSize());
    if (!written)
        throw Failure ("cannot write state file: " + path.toStdString());
}

juce::var parameterInfo (juce::AudioProcessorParameter& p)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("index", p.getParameterIndex());
    o->setProperty ("name", p.getName (1024));
    o->setProperty ("label", p.getLabel());
    o->setProperty ("min", p.getText (0.0f, 1024));
    o->setProperty ("max", p.getText (1.0f, 1024));
    o->setProperty ("default", p.getDefaultValue());
    o->setProperty ("defaultText", p.getText (p.getDefaultValue(), 1024));
    o->setProperty ("value", p.getValue());
    o->setProperty ("valueText", p.getText (p.getValue(), 1024));
    o->setProperty ("steps", p.getNumSteps());
    o->setProperty ("discrete", p.isDiscrete());
    if (p.isDiscrete() && p.getNumSteps() > 1 && p.getNumSteps() <= 1024)
    {
        juce::Array<juce::var> values;
        for (int k = 0; k < p.getNumSteps(); ++k)
            values.add (p.getText ((float)k / (float)(p.getNumSteps() - 1), 1024));
        o->setProperty ("values", values);
    }
    return juce::var (o);
}

int info (const Options& o)
{
    HostedPlugin host (fileArg (o.bundle), o.rate, o.blocks.front());
    auto& p = host.instance();
    const auto& d = host.description();

    auto* layouts = new juce::DynamicObject();
    for (auto [ins, outs] : {std::pair{1, 2}, {2, 2}, {1, 1}, {2, 1}})
        layouts->setProperty (juce::String (ins) + "-" + juce::String (outs),
                              p.checkBusesLayoutSupported (layout (ins, outs)));

    prepare (host, 2, o.rate, o.blocks.front());
    applyStateAndSettings (host, o);

    auto* root = new juce::DynamicObject();
    root->setProperty ("name", d.name);
    root->setProperty ("vendor", d.manufacturerName);
    root->setProperty ("category", d.category);
    root->setProperty ("version", d.version);
    root->setProperty ("acceptsMidi", p.acceptsMidi());
    root->setProperty ("producesMidi", p.producesMidi());
    root->setProperty ("layouts", juce::var (layouts));
    root->setProperty ("rate", o.rate);
    root->setProperty ("block", o.blocks.front());
    root->setProperty ("latency", p.getLatencySamples());
    root->setProperty ("tail", p.getTailLengthSeconds());
    // A host asks this before it shows any window, with or without a display; JUCE's VST3 hosting makes
    // and drops an editor to answer.
    root->setProperty ("hasEditor", p.hasEditor());
    juce::Array<juce::var> params;
    for (auto* param : p.getParameters())
        params.add (parameterInfo (*param));
    root->setProperty ("parameters", params);
    std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
    p.releaseResources();
    return 0;
}

int render (const Options& o)
{
    if (o.in.isEmpty() || o.out.isEmpty())
        throw Failure ("render needs --in and --out");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (fileArg (o.in)));
    if (reader == nullptr)
        throw Failure ("cannot read audio file: " + o.in.toStdString());
    const int inputs = (int)reader->numChannels;
    if (inputs < 1 || inputs > 2)
        throw Failure ("the input must be mono or stereo, not " + std::to_string (inputs) + " channels");

    const auto inputLength = (int)reader->lengthInSamples;
    const auto total = inputLength + (int)std::lround (o.tailSeconds * o.rate);
    juce::AudioBuffer<float> input (inputs, std::max (total, 1));
    input.clear();
    reader->read (&input, 0, inputLength, 0, true, inputs > 1);

    const int maxBlock = *std::max_element (o.blocks.begin(), o.blocks.end());
    HostedPlugin host (fileArg (o.bundle), o.rate, maxBlock);
    prepare (host, inputs, o.rate, maxBlock);
    applyStateAndSettings (host, o);
    const auto steps = automationSteps (host, o);
    auto& p = host.instance();

    juce::AudioBuffer<float> output (2, std::max (total, 1));
    output.clear();
    const int latencyBefore = p.getLatencySamples();
    std::atomic<int> silentBlocks{0};
    std::atomic<bool> audioDone{false};
    std::atomic<int> blocksRendered{0};
    const bool playing = o.saveEveryMs > 0;

    auto renderBlocks = [&]
    {
        juce::AudioBuffer<float> block (std::max (inputs, 2), maxBlock);
        juce::MidiBuffer midi;
        size_t next = 0;
        size_t nextStep = 0;
        auto due = std::chrono::steady_clock::now();
        for (int pos = 0; pos < total;)
        {
            const int asked = o.blocks[next++ % o.blocks.size()];
            const int n = std::min (asked, total - pos);
            for (; nextStep < steps.size() && steps[nextStep].sample < pos + n; ++nextStep)
                HostedPlugin::apply (steps[nextStep].setting);
            block.setSize (block.getNumChannels(), n, false, false, true);
            block.clear();
            for (int ch = 0; ch < inputs; ++ch)
                block.copyFrom (ch, 0, input, ch, pos, n);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, pos, block, ch, 0, n);
            // A shortened last block may be silent by design (the block adapter's delay): only full ones
            // count.
            if (n == asked && pos >= latencyBefore && block.getMagnitude (0, 0, n) == 0.0f &&
                block.getMagnitude (1, 0, n) == 0.0f)
                ++silentBlocks;
            pos += n;
            ++blocksRendered;
            if (playing)
            {
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                    std::chrono::duration<double> (n / o.rate));
                std::this_thread::sleep_until (due);
            }
        }
        audioDone = true;
    };

    int saves = 0, restores = 0;
    bool fifoGranted = false;
    if (!playing)
        renderBlocks();
    else
    {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (0, &one);
        if (o.fifo)
            pthread_setaffinity_np (pthread_self(), sizeof (one), &one);
        std::thread audio (renderBlocks);
        if (o.fifo)
        {
            sched_param priority{};
            priority.sched_priority = 80;
            fifoGranted = pthread_setaffinity_np (audio.native_handle(), sizeof (one), &one) == 0 &&
                          pthread_setschedparam (audio.native_handle(), SCHED_FIFO, &priority) == 0;
        }
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> interval (o.saveEveryMs, 3 * o.saveEveryMs);
        juce::MemoryBlock saved;
        // The settings reach the patch in the first block: what is saved from then on holds them.
        while (blocksRendered < 2 && !audioDone)
            HostedPlugin::pumpMessages (1);
        while (!audioDone)
        {
            if (o.restore && saves > restores)
            {
                host.restoreState (saved);
                ++restores;
            }
            else
            {
                saved = host.saveState();
                ++saves;
            }
            HostedPlugin::pumpMessages (interval (rng));
        }
        audio.join();
    }

    // The latency is fixed at prepare; this only confirms the host still reads what the plug-in reports.
    host.takeLatencyNotice();
    const auto latency = p.getLatencySamples();
    if (o.stateOut.isNotEmpty())
        writeState (host, o.stateOut);
    p.releaseResources();

    const auto outFile = fileArg (o.out);
    outFile.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (outFile.createOutputStream());
    if (stream == nullptr)
        throw Failure ("cannot write audio file: " + o.out.toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), o.rate, 2, 32, {}, 0));
    if (writer == nullptr)
        throw Failure ("cannot write audio file: " + o.out.toStdString());
    stream.release();
    writer->writeFromAudioSampleBuffer (output, 0, total);
    writer.reset();

    auto* summary = new juce::DynamicObject();
    summary->setProperty ("out", outFile.getFullPathName());
    summary->setProperty ("samples", total);
    summary->setProperty ("latency", latency);
    summary->setProperty ("silentBlocks", silentBlocks.load());
    if (playing)
    {
        summary->setProperty ("saves", saves);
        summary->setProperty ("restores", restores);
        summary->setProperty ("fifo", fifoGranted);
    }
    std::cout << juce::JSON::toString (juce::var (summary), true) << std::endl;
    return 0;
}

int state (const Options& o)
{
    if (o.out.isEmpty())
        throw Failure ("state needs --out");
    HostedPlugin host (fileArg (o.bundle), o.rate, o.blocks.front());
    prepare (host, 2, o.rate, o.blocks.front());
    applyStateAndSettings (host, o);
    writeState (host, o.out);
    host.instance().releaseResources();
    return 0;
}
// Sets each NAME=VALUE line of the file in this process's environment, as a host sets its own: values too
// long for a command line can come this way.
void setEnvironmentFrom (const juce::File& file)
{
    if (!file.existsAsFile())
        throw Failure ("no such file: " + file.getFullPathName().toStdString());
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (const auto& line : lines)
        if (line.containsChar ('='))
            setenv (line.upToFirstOccurrenceOf ("=", false, false).toRawUTF8(),
                    line.fromFirstOccurrenceOf ("=", false, false).toRawUTF8(), 1);
}

int editor (const Options& o)
{
    // The page reports through the plug-in's debug log, in a data folder of its own.
    const auto scratch = makeUniqueTempFolder ("twv_testhost_editor");
    if (scratch == juce::File())
        throw Failure ("no scratch folder could be made");
    struct RemoveAtEnd
    {
        juce::File folder;
        ~RemoveAtEnd() { folder.deleteRecursively(); }
    } removeAtEnd{scratch};
    const auto log = testhost::prepareDataFolder (scratch, !o.editor.session.bareDisplay);
    if (o.envFile.isNotEmpty())
        setEnvironmentFrom (fileArg (o.envFile));
    const auto load = [&o]
    {
        auto host = std::make_unique<HostedPlugin> (fileArg (o.bundle), o.rate, o.blocks.front());
        prepare (*host, 2, o.rate, o.blocks.front());
        return host;
    };
    return testhost::runEditor (load, o.editor, log);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        if (args[0] == "soak")
            return testhost::soak (args);
        if (!args.isEmpty() && testhost::isMeasureCommand (args[0]))
            return testhost::runMeasureCommand (args);
        const auto o = parse (args);
        if (o.gtk2)
            loadGtk2();
        if (o.command == "info")
            return info (o);
        if (o.command == "render")
            return render (o);
        if (o.command == "state")
            return state (o);
        if (o.command == "editor")
            return editor (o);
        throw Failure ("unknown command: " + o.command.toStdString() + " (info, render, state or editor)");
    }
    catch (const std::exception& e)
    {
        std::cerr << "twv_testhost: " << e.what() << std::endl;
        return 1;
    }
}
