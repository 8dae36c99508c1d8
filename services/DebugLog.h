#pragma once

#include "services/Product.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

namespace ZK
{

// Message types of the debug log: they pick the row's style and, for UI and ZUB, a default
// category. Any other value is styled like Trace.
namespace LogLevel
{
inline constexpr int Info = 0;
inline constexpr int Error = 2;
inline constexpr int Trace = 3;
inline constexpr int UI = 4;
inline constexpr int ZUB = 6;
inline constexpr int Audio = 7;
} // namespace LogLevel

// The log switch, latched while the library loads: true exactly when log.html was a regular
// file then. With it off every writer below returns after one read of a bool, so the audio
// thread may call them freely; with it on each row opens, appends and closes the file.
bool isLogEnabled();

// Appends one HTML row to log.html. Message and category are plain text (escaped here).
// An empty category shows the milliseconds since load. Any thread.
void writeLogLine (const std::string& message, int type, const std::string& category);

// writeLogLine with type Trace.
void logMessage (const std::string& message, const std::string& category);

// writeLogLine with type Error.
void logError (const std::string& message, const std::string& category);

// Two Trace rows: "C channels of N samples" and a picture of channel 1 in eight segments.
void dumpAudioBuffer (const juce::AudioBuffer<float>& buffer);

// Empties log.html (creating it when missing). Does not read the switch; silent on failure.
void resetLogFile();

// Restarts the log as a new processor's backend does: resetLogFile, then the rows with the
// local time, "Tarnwell Reverb v1.0.4.0" and "<host> on <system> x64". Only when the switch is on.
void restartLog();

} // namespace ZK
