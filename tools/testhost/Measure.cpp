/*
 * Implements the "rtf" and "memory" commands. parseMeasure checks the options. rtf renders seeded
 * stereo noise through one loaded plug-in in host-sized blocks, timing thread CPU and wall clock.
 * memory loads two instances in turn, reading resident memory from /proc, then times a prepare
 * after a change of rate. Each prints one JSON object to stdout and relies on Linux's /proc and
 * CLOCK_THREAD_CPUTIME_ID.
 */
#include "Measure.h"
#include "Arguments.h"
#include "HostedPlugin.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>

namespace testhost
{
namespace
{
struct MeasureOptions
{
    juce::String command, plugin;
    double rate = 48000.0;
    int block = 512;
    double seconds = 60.0;
};

MeasureOptions parseMeasure (const juce::StringArray& args)
{
    if (args.size() < 2)
        throw Failure ("usage: twv_testhost rtf|memory BUNDLE|LV2-URI [--rate R] [--block B] [--seconds S]");
    MeasureOptions o;
    o.command = args[0];
    o.plugin = args[1];
    // Options come in pairs, so a flag given last fails with "missing value" before its name is
    // checked, even an unknown one.
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (i + 1 >= args.size())
            throw Failure ("missing value after " + a.toStdString());
        const auto value = args[++i];
        if (a == "--rate")
            o.rate = testhost::sampleRate (value);
        else if (a == "--block")
        {
            o.block = testhost::positiveInt (value, "--block");
            if (o.block > 65536)
                throw Failure ("out of range for --block: " + value.toStdString());
        }
        else if (a == "--seconds")
        {
            o.seconds = value.getDoubleValue();
            // The character test rejects signs and exponents whatever getDoubleValue reads, so
            // "-5" and "1e3" both fail, and so does "0".
            if (!(value.containsOnly ("0123456789.") && o.seconds > 0.0 && o.seconds <= 3600.0))
                throw Failure ("out of range for --seconds: " + value.toStdString());
        }
        else
            throw Failure ("unknown option: " + a.toStdString());
    }
    return o;
}

// Seeded stereo noise, the same for every plug-in measured.
juce::AudioBuffer<float> noise (int length)
{
    // A length that rounds to zero still gets one sample, so a tiny --seconds renders one block
    // rather than none.
    juce::AudioBuffer<float> buffer (2, std::max (length, 1));
    // The fixed seed gives every run and every plug-in the same input.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> sample (-0.5f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, sample (random));
    return buffer;
}

void prepareStereo (juce::AudioPluginInstance& p, double rate, int block)
{
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout is set before the rate and prepare so that the plug-in prepares for stereo.
    if (!p.setBusesLayout (stereo))
        throw Failure ("the plug-in refused a stereo input and output");
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}

// Runs `input` through the plug-in in blocks as a host does.
void renderThrough (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input, int block)
{
    // At least two channels, since input channels 0 and 1 are copied in. Any further output
    // channels are cleared each block.
    juce::AudioBuffer<float> buffer (std::max (2, p.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < input.getNumSamples(); pos += block)
    {
        // The last block may be short: 48000 samples at 512 give 93 full blocks (47616 samples),
        // then one of 384.
        const int n = std::min (block, input.getNumSamples() - pos);
        // The last argument avoids reallocating, and n never exceeds the block size the buffer was
        // made with.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input, ch, pos, n);
        p.processBlock (buffer, midi);
        // Cleared so that events the plug-in writes are not fed back into the next block.
        midi.clear();
    }
}

double threadCpuSeconds()
{
    timespec t{};
    // Only this thread's CPU time is counted, so work the plug-in does on other threads is not.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

int rtf (const MeasureOptions& o)
{
    // For example, 60 s at 48000 Hz gives 2,880,000 samples.
    const auto input = noise (static_cast<int> (std::lround (o.seconds * o.rate)));
    auto host = HostedPlugin::fromPathOrUri (o.plugin, o.rate, o.block);
    auto& p = host->instance();
    prepareStereo (p, o.rate, o.block);
    // Gives pending message-thread work a chance to run before the timed render.
    HostedPlugin::pumpMessages (20);

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    renderThrough (p, input, o.block);
    const double cpu = threadCpuSeconds() - cpuStart;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    // Released after both clocks are read, so teardown is not timed.
    p.releaseResources();

    // Taken from the rendered sample count, so the one-sample floor and rounding are included.
    const double audio = input.getNumSamples() / o.rate;
    auto* result = new juce::DynamicObject();
    result->setProperty ("plugin", host->description().name);
    result->setProperty ("format", host->description().pluginFormatName);
    result->setProperty ("rate", o.rate);
    result->setProperty ("block", o.block);
    result->setProperty ("audioSeconds", audio);
    result->setProperty ("cpuSeconds", cpu);
    result->setProperty ("wallSeconds", wall.count());
    // For example, 60 s of audio in 1.5 s of CPU gives 40. A zero CPU reading gives 0 rather than
    // a division by zero.
    result->setProperty ("realtimeFactor", cpu > 0.0 ? audio / cpu : 0.0);
    std::cout << juce::JSON::toString (juce::var (result), true) << std::endl;
    return 0;
}

// VmRSS and VmHWM (the peak since the last reset) of this process, in KiB.
struct Resident
{
    // -1 means the line was not found.
    long current = -1, peak = -1;
};

Resident resident()
{
    std::ifstream status ("/proc/self/status");
    Resident r;
    std::string line;
    while (std::getline (status, line))
    {
        // rfind at position 0 is a prefix test. stol skips the spaces after the colon and stops at
        // " kB".
        if (line.rfind ("VmRSS:", 0) == 0)
            r.current = std::stol (line.substr (6));
        else if (line.rfind ("VmHWM:", 0) == 0)
            r.peak = std::stol (line.substr (6));
    }
    if (r.current < 0 || r.peak < 0)
        throw Failure ("cannot read the resident memory from /proc/self/status");
    return r;
}

// Starts a new peak at the present resident size.
void resetPeak()
{
    std::ofstream clear ("/proc/self/clear_refs");
    // On Linux, writing 5 to clear_refs resets VmHWM to the present resident size.
    clear << "5" << std::flush;
    // Checked after the flush, so a failure to open or to write both throw.
    if (!clear)
        throw Failure ("cannot reset the resident peak through /proc/self/clear_refs");
}

// What loading, preparing and one second of processing one instance added: the peak over the resident
// size before, and what stays.
juce::var instanceMemory (const MeasureOptions& o, const juce::AudioBuffer<float>& input,
                          std::unique_ptr<HostedPlugin>& keep)
{
    // The reset comes before the first reading so that the peak starts from the size before
    // loading.
    resetPeak();
    const auto before = resident();
    // The instance is kept in the caller's pointer, so it stays resident through later
    // measurements.
    keep = HostedPlugin::fromPathOrUri (o.plugin, o.rate, o.block);
    prepareStereo (keep->instance(), o.rate, o.block);
    renderThrough (keep->instance(), input, o.block);
    const auto after = resident();
    auto* r = new juce::DynamicObject();
    // For example, 100000 KiB before and a peak of 180000 KiB give 80000.
    r->setProperty ("peakAddedKiB", static_cast<juce::int64> (after.peak - before.current));
    r->setProperty ("residentAddedKiB", static_cast<juce::int64> (after.current - before.current));
    return juce::var (r);
}

int memory (const MeasureOptions& o)
{
    // One second of noise, rate samples long.
    const auto input = noise (static_cast<int> (o.rate));
    // Both instances live to the end, so the second measurement is one more instance on top of the
    // first.
    std::unique_ptr<HostedPlugin> first, second;
    // The first instance also brings the bundle's code and shared data in; the second is the cost of one
    // more instance in a session.
    const auto firstAdded = instanceMemory (o, input, first);
    const auto secondAdded = instanceMemory (o, input, second);

    // A host's change of rate: prepare at another rate, then time the prepare at this one.
    auto& p = first->instance();
    // Always a rate different from o.rate: 44100 switches to 48000, and any other rate to 44100.
    const double other = o.rate == 44100.0 ? 48000.0 : 44100.0;
    p.releaseResources();
    p.prepareToPlay (other, o.block);
    p.releaseResources();
    // Only the return to o.rate is timed, not the prepare at the other rate.
    const auto start = std::chrono::steady_clock::now();
    p.setRateAndBufferSizeDetails (o.rate, o.block);
    p.prepareToPlay (o.rate, o.block);
    const std::chrono::duration<double, std::milli> switchTime = std::chrono::steady_clock::now() - start;

    auto* result = new juce::DynamicObject();
    result->setProperty ("plugin", first->description().name);
    result->setProperty ("rate", o.rate);
    result->setProperty ("block", o.block);
    result->setProperty ("firstInstance", firstAdded);
    result->setProperty ("anotherInstance", secondAdded);
    result->setProperty ("rateSwitchMs", switchTime.count());
    std::cout << juce::JSON::toString (juce::var (result), true) << std::endl;
    return 0;
}
} // namespace

bool isMeasureCommand (const juce::String& command)
{
    return command == "rtf" || command == "memory";
}

int runMeasureCommand (const juce::StringArray& args)
{
    const auto o = parseMeasure (args);
    // parseMeasure does not check args[0], so any word other than "rtf" runs memory.
    return o.command == "rtf" ? rtf (o) : memory (o);
}
} // namespace testhost
