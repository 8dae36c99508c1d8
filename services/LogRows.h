#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <string_view>

// The text of the debug log's rows, apart from any file: what writeLogLine and dumpAudioBuffer
// write. Pure functions; any thread (they allocate, so only with logging on).
namespace ZK::LogRows
{

// Text made safe for HTML content and single-quoted attributes.
std::string escapeHtml (std::string_view text);

// One row of the log, ending in "\r\n". `messageHtml` is inserted as it is (callers escape plain
// text); `category` is plain text. An empty category takes the type's default ("UI", "ZUB"), else
// shows `elapsedMs`, faded and right-aligned.
std::string row (std::string_view messageHtml, int type, std::string_view category, std::int64_t elapsedMs);

// "C channel(s) of N sample(s)".
std::string bufferHeader (const juce::AudioBuffer<float>& buffer);

// "Ch. 1 " and eight glyph entities, one per eighth of channel 1, 10 dB per step.
std::string bufferPicture (const juce::AudioBuffer<float>& buffer);

} // namespace ZK::LogRows
