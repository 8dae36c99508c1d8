// The soak command: a long, seeded run of everything a host does to the plug-in at once.
//
//   twv_testhost soak BUNDLE --seconds S --seed N [--rate R] [--max-block B] [--programs FILE]
//
// An audio thread renders stereo noise in blocks of random size (1 to B, the prepared maximum, 4096 by
// default) as fast as it can, and automates random host parameters before each block, as a host's
// automation lane does. The message thread meanwhile saves the state every second and restores it
// every other second, and every few seconds restores a state block that carries one of the factory
// programs (the host sees no programs of its own, so a block is how a host changes them). Every choice
// comes from the seed; the plug-in's own timing does not, so runs are alike but not identical.
//
// It fails (exit status 1, one line on stderr) on a non-finite sample, on a sample above the limiter's
// ceiling, on a full block of silence while the input is noise and the plug-in is not bypassed (nor was
// within the last second, its crossfade), or on a crash. It prints a JSON summary.
//
// The limiter (ceiling C = 0 dBFS) works on the wet signal; the dry signal joins it after, in an
// equal-power mix, and the bypass crossfades linearly to the dry signal alone. With a dry peak L the
// output is therefore at most sqrt(C^2 + L^2) (cos t * C + sin t * L never exceeds it): that is the
// ceiling judged, L taken over the input that can reach the block through the plug-in's latency.

#include "Arguments.h"
#include "HostedPlugin.h"
#include "Soak.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <iostream>
#include <mutex>
#include <random>
#include <thread>

namespace testhost
{
namespace
{
struct SoakOptions
{
    juce::File bundle, programs;
    double seconds = 0.0, rate = 48000.0;
    std::uint32_t seed = 0;
    int maxBlock = 4096;
    bool haveSeconds = false, haveSeed = false;
};

juce::File argFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

SoakOptions parseSoak (const juce::StringArray& args)
{
    if (args.size() < 2)
        throw Failure ("usage: twv_testhost soak BUNDLE --seconds S --seed N [--rate R] [--max-block B] "
                       "[--programs FILE]");
    SoakOptions o;
    o.bundle = argFile (args[1]);
    o.programs = juce::File (TWV_FACTORY_PROGRAMS_FILE);
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& a = args[i];
        if (i + 1 >= args.size())
            throw Failure ("missing value after " + a.toStdString());
        const auto value = args[++i];
        if (a == "--seconds")
        {
            o.seconds = wholeNumber (value, "--seconds", 86400);
            o.haveSeconds = o.seconds > 0;
        }
        else if (a == "--seed")
        {
            o.seed = wholeNumber (value, "--seed", 0xffffffffu);
            o.haveSeed = true;
        }
        else if (a == "--rate")
            o.rate = sampleRate (value);
        else if (a == "--max-block")
            o.maxBlock = (int)std::max (1u, wholeNumber (value, "--max-block", 65536));
        else if (a == "--programs")
            o.programs = argFile (value);
        else
            throw Failure ("unknown option: " + a.toStdString());
    }
    if (!o.haveSeconds || !o.haveSeed)
        throw Failure ("soak needs --seconds (at least 1) and --seed");
    return o;
}

// The factory programs as patch preset members ({"Size_Std": {"value": 50}, ...}).
juce::Array<juce::var> readPrograms (const juce::File& file)
{
    const auto list = juce::JSON::parse (file.loadFileAsString());
    juce::Array<juce::var> programs;
    if (auto* items = list.getArray())
        for (const auto& item : *items)
            if (item["preset"].getDynamicObject() != nullptr)
                programs.add (item["preset"]);
    if (programs.isEmpty())
        throw Failure ("no factory programs in " + file.getFullPathName().toStdString());
    return programs;
}

juce::var stateObject (const juce::MemoryBlock& block)
{
    // The block is JSON text and one NUL.
    auto parsed = juce::JSON::parse (juce::String::fromUTF8 (
        (const char*)block.getData(), (int)std::strlen ((const char*)block.getData())));
    if (parsed.getDynamicObject() == nullptr || !parsed["rnbo"].isString())
        throw Failure ("the plug-in's saved state is not the JSON object it should be");
    return parsed;
}

// A copy of a saved state whose patch preset has the program's values.
juce::MemoryBlock withProgram (const juce::MemoryBlock& saved, const juce::var& program)
{
    auto state = stateObject (saved);
    auto preset = juce::JSON::parse (state["rnbo"].toString());
    auto* members = preset.getDynamicObject();
    if (members == nullptr)
        throw Failure ("the plug-in's saved patch preset is not a JSON object");
    for (const auto& entry : program.getDynamicObject()->getProperties())
        members->setProperty (entry.name, entry.value.clone());
    state.getDynamicObject()->setProperty ("rnbo", juce::JSON::toString (preset, true));
    const auto text = juce::JSON::toString (state, true).toStdString();
    return juce::MemoryBlock (text.c_str(), text.size() + 1);
}

// Whether the patch preset in a state block has the bypass switched on.
bool bypassedIn (const juce::MemoryBlock& block)
{
    const auto preset = juce::JSON::parse (stateObject (block)["rnbo"].toString());
    return (double)preset["Bypass"]["value"] >= 0.5;
}

// What the audio thread found first; later faults are not recorded.
struct FirstFault
{
    std::mutex lock;
    std::string text;
    void record (std::string what)
    {
        std::lock_guard guard (lock);
        if (text.empty())
            text = std::move (what);
    }
};
} // namespace

int soak (const juce::StringArray& args)
{
    const auto o = parseSoak (args);
    const auto programs = readPrograms (o.programs);

    HostedPlugin host (o.bundle, o.rate, o.maxBlock);
    auto& p = host.instance();
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    if (!p.setBusesLayout (stereo))
        throw Failure ("the plug-in refused a stereo layout");
    p.setRateAndBufferSizeDetails (o.rate, o.maxBlock);
    p.prepareToPlay (o.rate, o.maxBlock);
    HostedPlugin::pumpMessages (20);
    host.takeLatencyNotice(); // the latency read below is the plug-in's for this rate and block

    const auto parameters = p.getParameters();
    auto* bypass = p.getBypassParameter();
    const int latency = p.getLatencySamples();
    // A switch of the bypass crossfades for a while; blocks within a second of one are not judged.
    const auto settle = (std::int64_t)o.rate;

    std::atomic<bool> stop{false}, bypassed{false};
    std::atomic<std::int64_t> position{0}, bypassChangedAt{0};
    std::atomic<long> blocks{0}, automations{0};
    std::atomic<float> peak{0.0f};
    FirstFault fault;

    const auto noteBypass = [&] (bool on)
    {
        if (bypassed.exchange (on) != on)
            bypassChangedAt = position.load();
    };

    auto renderBlocks = [&]
    {
        std::mt19937 rng (o.seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_real_distribution<double> logSize (0.0, std::log ((double)o.maxBlock));
        std::uniform_int_distribution<int> pickParameter (0, parameters.size() - 1);
        juce::AudioBuffer<float> block (2, o.maxBlock);
        juce::MidiBuffer midi;
        // The latest automation, named in a fault's report.
        std::deque<std::string> recent;
        // The level of each recent input block by its first sample, for the dry peak.
        std::deque<std::pair<std::int64_t, float>> levels;
        while (!stop)
        {
            // Sizes spread evenly on a log scale, so that tiny blocks are as common as full ones.
            const int n = std::clamp ((int)std::lround (std::exp (logSize (rng))), 1, o.maxBlock);
            for (int k = (int)(unit (rng) * 3.0f); k > 0; --k)
            {
                auto* param = parameters[pickParameter (rng)];
                // The bypass is switched on now and then only, so that most of the run is judged.
                const float value = param == bypass ? (unit (rng) < 0.2f ? 1.0f : 0.0f) : unit (rng);
                param->setValue (value);
                if (param == bypass)
                    noteBypass (value >= 0.5f);
                recent.push_back (param->getName (64).toStdString() + "=" + std::to_string (value) + " at " +
                                  std::to_string (position.load()));
                if (recent.size() > 6)
                    recent.pop_front();
                ++automations;
            }
            const float level = 0.05f + 0.95f * unit (rng);
            const auto first = position.load();
            levels.emplace_back (first, level);
            while (levels.size() > 1 && levels[1].first < first - latency - o.maxBlock)
                levels.pop_front();
            float dryPeak = 0.0f;
            for (const auto& l : levels)
                dryPeak = std::max (dryPeak, l.second);
            const float ceiling = std::sqrt (1.0f + dryPeak * dryPeak) * (1.0f + 1.0e-6f);
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, level * (2.0f * unit (rng) - 1.0f));

            p.processBlock (block, midi);

            const auto at = position.load();
            float blockPeak = 0.0f;
            bool finite = true;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = block.getSample (ch, i);
                    finite = finite && std::isfinite (x);
                    blockPeak = std::max (blockPeak, std::abs (x));
                }
            auto where = " in block " + std::to_string (blocks.load()) + " (" + std::to_string (n) +
                         " samples at sample " + std::to_string (at) + "); latest automation:";
            for (const auto& a : recent)
                where += " " + a;
            if (!finite)
                fault.record ("non-finite output" + where);
            else if (blockPeak > ceiling)
                fault.record ("output " + std::to_string (blockPeak) + " above the ceiling of " +
                              std::to_string (ceiling) + where);
            else if (blockPeak == 0.0f && !bypassed && at - bypassChangedAt.load() > settle && at >= latency)
                fault.record ("a silent block while the input is noise and the plug-in is not bypassed" +
                              where);
            if (std::isfinite (blockPeak))
                peak = std::max (peak.load(), blockPeak);
            position = at + n;
            ++blocks;
            if (!fault.text.empty())
                stop = true;
        }
    };

    std::thread audio (renderBlocks);
    std::mt19937 rng (o.seed ^ 0x5eed5eedu);
    std::uniform_int_distribution<int> programGap (2, 6), pickProgram (0, programs.size() - 1);
    int saves = 0, restores = 0, programChanges = 0;
    juce::MemoryBlock saved;
    const auto start = std::chrono::steady_clock::now();
    auto nextProgram = programGap (rng);
    try
    {
        for (int second = 1; !stop; ++second)
        {
            HostedPlugin::pumpMessages (1000);
            if (stop || std::chrono::steady_clock::now() - start >= std::chrono::duration<double> (o.seconds))
                break;
            if (second % 2 == 1 || saved.isEmpty())
            {
                saved = host.saveState();
                ++saves;
            }
            else
            {
                noteBypass (bypassedIn (saved));
                host.restoreState (saved);
                ++restores;
            }
            if (second == nextProgram)
            {
                const auto changed =
                    withProgram (saved.isEmpty() ? host.saveState() : saved, programs[pickProgram (rng)]);
                noteBypass (bypassedIn (changed));
                host.restoreState (changed);
                ++programChanges;
                nextProgram += programGap (rng);
            }
        }
    }
    catch (...)
    {
        stop = true;
        audio.join();
        throw;
    }
    stop = true;
    audio.join();
    p.releaseResources();

    auto* summary = new juce::DynamicObject();
    summary->setProperty ("seed", (juce::int64)o.seed);
    summary->setProperty ("seconds", o.seconds);
    summary->setProperty ("blocks", (juce::int64)blocks.load());
    summary->setProperty ("samples", (juce::int64)position.load());
    summary->setProperty ("automations", (juce::int64)automations.load());
    summary->setProperty ("saves", saves);
    summary->setProperty ("restores", restores);
    summary->setProperty ("programChanges", programChanges);
    summary->setProperty ("peak", peak.load());
    summary->setProperty ("fault", juce::String (fault.text));
    std::cout << juce::JSON::toString (juce::var (summary), true) << std::endl;
    if (!fault.text.empty())
        throw Failure ("soak failed: " + fault.text);
    return 0;
}
} // namespace testhost
