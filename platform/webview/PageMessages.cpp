/*
 * Turns a body the page posted into its messages, a message's payload into a native function call,
 * and an event for the page into JSON text. Each parser checks its input step by step and stops at
 * the first failure, returning nullopt (with a reason in error for the body parser) rather than a
 * partial result.
 */
#include "platform/webview/PageMessages.h"

#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/BridgeScript.h"
#include "platform/JsonText.h"

namespace ZK::bridge
{

std::optional<std::vector<PageMessage>> parsePageMessages (const std::string& body, juce::String& error)
{
    if (!juce::CharPointer_UTF8::isValidString (body.data(), static_cast<int> (body.size())))
    {
        error = "body is not UTF-8";
        return std::nullopt;
    }
    // parseJsonText writes its own reason into error, which the next step then prefixes.
    const auto parsed = parseJsonText (body, error, {maxBodyBytes});
    if (!parsed)
    {
        error = "body is not JSON: " + error;
        return std::nullopt;
    }
    const auto* items = parsed->getArray();
    if (items == nullptr || items->isEmpty() || static_cast<std::size_t> (items->size()) > maxMessagesPerPost)
    {
        error = "body must be an array of 1 to " + juce::String (maxMessagesPerPost) + " messages";
        return std::nullopt;
    }
    std::vector<PageMessage> messages;
    // One bad item rejects the whole body, so no message of it is handled.
    for (auto& item : *items)
    {
        const auto& eventId = item.getProperty ("eventId", {});
        if (!item.isObject() || !eventId.isString() || eventId.toString().isEmpty())
        {
            error = "a message has no eventId";
            return std::nullopt;
        }
        // An item without a payload keeps an undefined var as its payload.
        messages.push_back ({eventId.toString(), item.getProperty ("payload", {})});
    }
    return messages;
}

std::optional<Invocation> parseInvocation (const juce::var& payload)
{
    const auto& name = payload.getProperty ("name", {});
    // A call without params gets an empty parameter list.
    const auto& params = payload.getProperty ("params", juce::Array<juce::var>());
    const auto& resultId = payload.getProperty ("resultId", {});
    // The name may be empty, but resultId must be a number.
    if (!payload.isObject() || !name.isString() || !params.isArray() ||
        !(resultId.isInt() || resultId.isInt64() || resultId.isDouble()))
        return std::nullopt;
    return Invocation{name.toString(), *params.getArray(), resultId};
}

std::string makeNativeMessage (const juce::String& eventId, const juce::var& payload)
{
    auto message = new juce::DynamicObject();
    message->setProperty ("eventId", eventId);
    message->setProperty ("payload", payload);
    return toJson (juce::var (message));
}

} // namespace ZK::bridge
