/*
 * Tests the functions that sit behind the web view bridge without a server. They cover placing the
 * bridge script in a page, building the script and its initialisation data, turning values into
 * JSON, and parsing the batches and invocations a page posts back. Each test calls a function
 * directly and checks its string or optional result.
 */
#include "platform/webview/BridgeScript.h"
#include "platform/webview/PageMessages.h"

#include <gtest/gtest.h>

namespace
{
using namespace ZK::bridge;

TEST (BridgeScript, TheBridgeScriptGoesBeforeEveryPageScript)
{
    struct Case
    {
        std::string html, expected;
    };
    // Each @ marks where the script must land. It goes inside a head tag whatever the tag's case,
    // after the html tag when the only other tag is header, after a doctype, or at the very start
    // when the page has none of these.
    const Case cases[] = {
        {"<!DOCTYPE html><html><HEAD><script src=a.js></script></HEAD></html>",
         "<!DOCTYPE html><html><HEAD>@<script src=a.js></script></HEAD></html>"},
        {"<html lang=en><header></header><script>x</script>",
         "<html lang=en>@<header></header><script>x</script>"},
        {"<!doctype html>\n<script>x</script>", "<!doctype html>@\n<script>x</script>"},
        {"<script>x</script>", "@<script>x</script>"},
    };
    for (auto& c : cases)
    {
        auto expected = c.expected;
        // Swaps the marker for the script element that injectFirstScript should add around the
        // code "B".
        expected.replace (expected.find ('@'), 1, "<script>B</script>");
        EXPECT_EQ (injectFirstScript (c.html, "B"), expected) << c.html;
    }
}

TEST (BridgeScript, InitialisationDataCannotEndTheScriptElement)
{
    const auto options = ZK::WebBrowserOptions().withInitialisationData ("name", "</script><script>alert(1)");
    const auto script = makeBridgeScript ("t", "p", makeInitialisationData (options));
    EXPECT_EQ (script.find ("</script"), std::string::npos);
    EXPECT_NE (script.find ("\\u003c/script>"), std::string::npos);
}

TEST (BridgeScript, InitialisationValuesAreArraysInRegistrationOrderWithTheFunctionList)
{
    // osName is registered twice, so both of its values collect into one array in that order.
    // Functions stay in registration order, b then a, not sorted.
    const auto options = ZK::WebBrowserOptions()
                             .withInitialisationData ("osName", "win")
                             .withInitialisationData ("productName", "Tarnwell Reverb")
                             .withInitialisationData ("osName", 2)
                             .withNativeFunction ("b", {})
                             .withNativeFunction ("a", {});
    EXPECT_EQ (
        toJson (makeInitialisationData (options)),
        R"({"osName": ["win", 2], "productName": ["Tarnwell Reverb"], "__juce__functions": ["b", "a"]})");
}

TEST (BridgeScript, ValuesWithoutJsonFormBecomeNull)
{
    // Undefined, infinity and binary data have no JSON form, so each is written as null, while 1.5
    // stays a number.
    juce::Array<juce::var> values{juce::var::undefined(), juce::var (std::numeric_limits<double>::infinity()),
                                  juce::var (juce::MemoryBlock (4)), 1.5};
    EXPECT_EQ (toJson (values), "[null, null, null, 1.5]");
}

TEST (PageMessages, MalformedBatchesAreRefusedWhole)
{
    // Builds a batch of 257 messages, each valid on its own, so only the batch's size can make it
    // fail.
    const auto tooManyMessages =
        ("[" + juce::String::repeatedString ("{\"eventId\": \"x\"},", 256) + "{\"eventId\": \"x\"}]")
            .toStdString();
    // The cases are an empty body, a lone object instead of an array, an empty batch, a batch
    // where one message lacks eventId, a numeric eventId, truncated JSON, an eventId of raw bytes,
    // and the oversized batch.
    const std::string bad[] = {
        "",
        "{\"eventId\": \"x\"}",
        "[]",
        "[{\"eventId\": \"x\"}, {\"payload\": 1}]",
        "[{\"eventId\": 3}]",
        "[{\"eventId\": \"x\"",
        std::string ("[{\"eventId\": \"\xff\xfe\"}]"),
        tooManyMessages,
    };
    for (auto& body : bad)
    {
        juce::String error;
        // Every bad body must give no value and set an error message; one bad message refuses the
        // whole batch.
        EXPECT_FALSE (parsePageMessages (body, error).has_value()) << body;
        EXPECT_TRUE (error.isNotEmpty());
    }
    juce::String error;
    const auto good =
        parsePageMessages (R"([{"eventId": "a", "payload": {"k": [1, "2"]}}, {"eventId": "b"}])", error);
    ASSERT_TRUE (good.has_value());
    ASSERT_EQ (good->size(), 2u);
    // Nested payload values come through as parsed, and a message with no payload gets a void
    // payload.
    EXPECT_EQ ((*good)[0].payload["k"][1].toString(), "2");
    EXPECT_TRUE ((*good)[1].payload.isVoid());
}

TEST (PageMessages, AnInvocationNeedsANameParametersAndAResultId)
{
    // An invocation is accepted only with a string name, an array of params and a numeric
    // resultId; a top-level array is refused.
    const auto parse = [] (const char* json) { return parseInvocation (juce::JSON::parse (json)); };
    EXPECT_TRUE (parse (R"({"name": "f", "params": [1, 2], "resultId": 7})").has_value());
    EXPECT_FALSE (parse (R"({"name": "f", "params": [1, 2]})").has_value());
    EXPECT_FALSE (parse (R"({"name": 1, "params": [], "resultId": 7})").has_value());
    EXPECT_FALSE (parse (R"({"name": "f", "params": {}, "resultId": 7})").has_value());
    EXPECT_FALSE (parse (R"({"name": "f", "params": [], "resultId": "7"})").has_value());
    EXPECT_FALSE (parse ("[1]").has_value());
}

} // namespace
