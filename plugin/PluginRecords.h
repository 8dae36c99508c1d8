#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ZK
{

// A string that one thread replaces whole while another reads or takes it. Never used on the audio
// thread (the lock is short and only ever taken off it).
class SharedText
{
public:
    juce::String get() const
    {
        std::scoped_lock lock (mutex);
        return text;
    }
    void set (juce::String newText)
    {
        std::scoped_lock lock (mutex);
        std::swap (text, newText);
    }
    juce::String exchange (juce::String newText)
    {
        std::scoped_lock lock (mutex);
        std::swap (text, newText);
        return newText;
    }

private:
    mutable std::mutex mutex;
    juce::String text;
};

// A record the editor sends to the page as one object. Only ever destroyed as a member.
struct Data
{
    virtual juce::var toVar() const = 0;

protected:
    ~Data() = default;
};

// What the host told us about the track the plug-in sits on.
// Threads: the name is set on the host's message thread and read anywhere but the audio thread;
// `changed` is read and cleared by the editor's timer.
struct TrackData final : Data
{
    std::atomic<bool> changed{false};
    SharedText name;
    int numInputChannels = 0;
    int numOutputChannels = 0;

    // Stores the name and flags it when it differs from the stored one; an equal name clears the flag.
    void updateName (const juce::String& newName);

    // {"name", "numOutputChannels", "numInputChannels"}
    juce::var toVar() const override;
};

enum class ProgramType : int
{
    factory = 0,
    user = 1
};

// Page state and the program record, shared by the editor and the saved state.
// Threads: message thread (and the host's state calls), except `flags` and the version reply, which the
// version check and the editor's timer hand over between them.
struct PluginData final : Data
{
    // Bit 0 of flags: the page must be sent its state.
    static constexpr std::uint8_t sendStateFlag = 1;

    std::atomic<std::uint8_t> flags{0};
    SharedText versionCheckReply;
    juce::var uiState;
    juce::var state;
    int programType = static_cast<int> (ProgramType::factory);
    int programIndex = 0;
    juce::String programName{"Factory/Default"};
    juce::var programValues;

    // {"state", "uiState"}
    juce::var toVar() const override;

    // The program record {"type", "index", "name", "values"}.
    juce::var programToVar() const;
    // Reads the program record; a missing member reads as 0, 0, empty text and void.
    void programFromVar (const juce::var& program);
};

} // namespace ZK
