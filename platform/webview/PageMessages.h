#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace ZK::bridge
{

// One event the page sent: {"eventId": text, "payload": any}.
struct PageMessage
{
    juce::String eventId;
    juce::var payload;
};

// A native function call: the payload of the invoke event, {"name", "params", "resultId"}.
struct Invocation
{
    juce::String name;
    juce::Array<juce::var> params;
    juce::var resultId;
};

// Parses a POSTed batch (a JSON array of messages, UTF-8). Anything malformed refuses the whole batch:
// nullopt, with the reason in error.
std::optional<std::vector<PageMessage>> parsePageMessages (const std::string& body, juce::String& error);

std::optional<Invocation> parseInvocation (const juce::var& payload);

// The text of one native → page message: {"eventId": ..., "payload": ...} on one line.
std::string makeNativeMessage (const juce::String& eventId, const juce::var& payload);

} // namespace ZK::bridge
