// Audio playing while the editor is open: --play plays noise through the plug-in on an audio thread in real
// time from each opening's showing until its close, as a host's audio thread does (the plug-in sees real-time
// block timing; with noise its meters move). --silence plays silence instead (a host's engine running with no
// sound); --sweep NAME automates the host parameter NAME ten times a second, between a quarter and three
// quarters of its range; --every-block moves it before every block instead, as a host plays an automation
// curve. Prints nothing of its own: the checks that measure the editor meanwhile do.
#include "tools/testhost/editor/EditorChecks.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace testhost
{
namespace
{
// Noise (or silence) through the plug-in on a thread of its own, one block each time a block's worth of time
// has passed.
class RealTimePlayer
{
public:
    // `sweep`, when it names a parameter, is set to each of its values in turn, one every tenth of a second,
    // before the block that starts then, as a host's automation lane does. `everyBlock`: it moves before
    // every block instead, zigzagging between the first two values (a second from one to the other).
    RealTimePlayer (juce::AudioProcessor& p, bool noisy, std::vector<HostedPlugin::Setting> sweep,
                    bool everyBlock)
        : processor (p), withNoise (noisy), sweep (std::move (sweep)), everyBlock (everyBlock)
    {
        thread = std::thread ([this] { play(); });
    }

    ~RealTimePlayer()
    {
        stop.store (true);
        thread.join();
    }

private:
    void play()
    {
        const int block = std::max (1, processor.getBlockSize());
        const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
        juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumOutputChannels()), block);
        juce::MidiBuffer midi;
        std::minstd_rand random (57);
        std::uniform_real_distribution<float> noise (-0.25f, 0.25f);
        const auto period = std::chrono::duration<double> (block / rate);
        auto due = std::chrono::steady_clock::now();
        double played = 0.0, nextStep = 0.0;
        size_t step = 0;
        while (!stop.load())
        {
            if (everyBlock && sweep.size() >= 2)
            {
                // A host's curve reaches the plug-in as a plain value change before the block: no gesture.
                const auto phase = std::fmod (played / rate, 2.0);
                const auto along = static_cast<float> (phase < 1.0 ? phase : 2.0 - phase);
                sweep[0].parameter->setValue (sweep[0].normalised +
                                              (sweep[1].normalised - sweep[0].normalised) * along);
            }
            else if (!sweep.empty() && played >= nextStep)
            {
                HostedPlugin::apply (sweep[step++ % sweep.size()]);
                nextStep += rate / 10.0;
            }
            played += block;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (channel, i, withNoise ? noise (random) : 0.0f);
            processor.processBlock (buffer, midi);
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioProcessor& processor;
    const bool withNoise;
    const std::vector<HostedPlugin::Setting> sweep;
    const bool everyBlock;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class PlayCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--play", nullptr, [this] (const juce::String&) { play = true; }},
                {"--silence", nullptr, [this] (const juce::String&) { silence = true; }},
                {"--sweep", "NAME", [this] (const juce::String& v) { sweep = v; }},
                {"--every-block", nullptr, [this] (const juce::String&) { everyBlock = true; }}};
    }

    void checkFlags() const override
    {
        if (everyBlock && sweep.isEmpty())
            throw Failure ("--every-block needs --sweep NAME");
    }

    void shown (Opening& opening) override
    {
        if (!play)
            return;
        auto& host = *opening.session.host;
        player = std::make_unique<RealTimePlayer> (
            host.instance(), !silence,
            sweep.isEmpty()
                ? std::vector<HostedPlugin::Setting>()
                : std::vector{host.resolveSetting (sweep + "=@0.25"), host.resolveSetting (sweep + "=@0.75")},
            everyBlock);
    }

    void beforeClose (Opening&) override { player.reset(); }

private:
    bool play = false, silence = false, everyBlock = false;
    juce::String sweep;
    std::unique_ptr<RealTimePlayer> player;
};
} // namespace

std::unique_ptr<EditorCheck> makePlayCheck()
{
    return std::make_unique<PlayCheck>();
}

} // namespace testhost
