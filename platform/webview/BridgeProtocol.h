#pragma once

#include <cstddef>

// Names shared by the bridge server and the page-side scripts (editor/web/lib/js/juce/index.js repeats
// the three event and key names; the bridge tests load both sides, so a mismatch fails there).
namespace ZK::bridge
{
// Below the per-editor token; the page's own files never live under this folder.
inline constexpr const char* endpointFolder = "__juce__";
inline constexpr const char* endpointFolderPath = "/__juce__/";  // refused below the root
inline constexpr const char* eventsEndpoint = "__juce__/events"; // GET: Server-Sent Events to one page
inline constexpr const char* postEndpoint = "__juce__/post";     // POST: a batch of page events

inline constexpr const char* invokeEvent = "__juce__invoke";     // page → native: {name, params, resultId}
inline constexpr const char* completeEvent = "__juce__complete"; // native → page: {promiseId, result}
inline constexpr const char* functionsKey = "__juce__functions"; // initialisation data: native function names

// Limits that keep a misbehaving page from exhausting the plug-in.
inline constexpr std::size_t maxBodyBytes = 4 * 1024 * 1024;
inline constexpr std::size_t maxMessagesPerPost = 256;
inline constexpr int maxPendingDeliveries = 64;       // posted batches not yet run on the message thread
inline constexpr std::size_t maxPages = 4;            // page loads remembered; the oldest is dropped
inline constexpr std::size_t maxQueuedPerPage = 1024; // events waiting for a page's stream
} // namespace ZK::bridge
