/*
 * Tests JSON text handling: parsing under depth and size limits, the reason given when text is
 * refused, the juce::var types and key order a parse yields, and the round trip of written text,
 * including what the page bridge sends. Each test feeds hand-built text to ZK::parseJsonText,
 * ZK::writeJsonText or ZK::replaceBellEscapes and compares the result with juce::JSON or with
 * fixed strings.
 */
#include "platform/JsonText.h"
#include "platform/webview/PageMessages.h"

#include <gtest/gtest.h>

namespace
{
// Gives depth opening brackets, then as many closing ones, so depth 3 yields "[[[]]]", three
// levels of nesting.
std::string nestedArrays (int depth)
{
    return std::string (static_cast<std::size_t> (depth), '[') +
           std::string (static_cast<std::size_t> (depth), ']');
}

TEST (JsonText, TextPastTheLimitsIsRefusedWithItsReason)
{
    struct Case
    {
        const char* what;
        std::string text;
        ZK::JsonLimits limits;
        // Each reason is matched as a substring of the parser's error text.
        const char* reason; // empty: accepted
    };
    const Case cases[] = {
        {"nested to the limit", nestedArrays (256), {}, ""},
        {"one level deeper", nestedArrays (257), {}, "nested deeper than 256 levels"},
        {"objects count as levels",
         "{\"a\": " + nestedArrays (256) + "}",
         {},
         "nested deeper than 256 levels"},
        {"a hostile state", nestedArrays (50000), {}, "nested deeper than 256 levels"},
        {"brackets inside strings are text", "[\"" + std::string (5000, '[') + "\"]", {}, ""},
        {"larger than allowed", "[" + std::string (100, ' ') + "]", {100, 256}, "larger than 100 bytes"},
        {"ill-formed UTF-8", "[\"\xc3\x28\"]", {}, "ill-formed UTF-8"},
        {"not JSON", "{{{", {}, "not valid JSON"},
        {"a second document", "[1] [2]", {}, "not valid JSON"},
    };
    for (auto& c : cases)
    {
        juce::String error;
        const auto parsed = ZK::parseJsonText (c.text, error, c.limits);
        // An empty reason means the text must parse; any other reason means it must be refused.
        EXPECT_EQ (parsed.has_value(), *c.reason == 0) << c.what;
        // For accepted cases the reason is empty, and every string contains the empty string, so
        // this line only constrains refused cases.
        EXPECT_TRUE (error.contains (c.reason)) << c.what << ": " << error;
    }
}

// The parser quotes the bytes it stopped at; ill-formed ones must not reach JUCE's UTF-8 reader, which
// copied past its buffer on them (a program file with these bytes crashed the fuzzer).
TEST (JsonText, ReasonsForIllFormedTextAreWellFormed)
{
    // The literal is split after \xd6 because "B" is a hex digit and would otherwise extend the
    // escape.
    const std::string texts[] = {"{\n \"A\": 0.0,\n \xe0\xdf\xdf\xd6"
                                 "Bypass\": 0.0}",
                                 "[\"\xc3\x28\"]", "\xff\xfe\xfd", "[1, \xf4\x90\x80\x80]"};
    for (const auto& text : texts)
    {
        juce::String error;
        EXPECT_FALSE (ZK::parseJsonText (text, error).has_value());
        const auto utf8 = error.toStdString();
        EXPECT_FALSE (error.isEmpty());
        // The error text must itself be well-formed UTF-8 even though the input was not.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (utf8.c_str(), (int)utf8.size())) << utf8;
        EXPECT_TRUE (error.containsAnyOf ("\\")) << utf8; // the stray bytes are spelled out
    }
}

TEST (JsonText, ValuesKeepJuceTypesAndOrder)
{
    juce::String error;
    const auto parsed = ZK::parseJsonText (
        R"({"z": 1, "a": [2147483648, -3, 0.5, true, null, "t\u00e4"], "m": {"k": "a\u0000b"}})", error);
    ASSERT_TRUE (parsed) << error;
    // Both sides are written by the same JUCE writer, so equal output shows the same values and
    // the key order z, a, m.
    EXPECT_EQ (juce::JSON::toString (*parsed, true),
               juce::JSON::toString (
                   juce::JSON::parse (R"({"z": 1, "a": [2147483648, -3, 0.5, true, null, "t\u00e4"],
                                                           "m": {"k": "a\ufffdb"}})"),
                   true));
    EXPECT_TRUE ((*parsed)["a"][0].isInt64());
    EXPECT_TRUE ((*parsed)["z"].isInt());
    EXPECT_TRUE ((*parsed)["a"][4].isVoid());
}

TEST (JsonText, EveryCharacterIsWrittenAsValidJson)
{
    juce::String everyControl;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        everyControl << juce::String::charToString (c);
    // Adds a backslash, a double quote and DEL to the control characters 1 to 31, all of which the
    // writer must escape.
    const auto text = ZK::writeJsonText (juce::var (everyControl + "\\a\"\x7f"), true);
    juce::String error;
    const auto back = ZK::parseJsonText (text, error);
    ASSERT_TRUE (back) << error << " in " << text;
    EXPECT_EQ (back->toString(), everyControl + "\\a\"\x7f");

    // What reaches the page's JSON.parse
    const auto message = ZK::bridge::makeNativeMessage ("juce::bell", juce::String ("ring\a"));
    const auto parsed = ZK::parseJsonText (message, error);
    ASSERT_TRUE (parsed) << error << " in " << message;
    EXPECT_EQ ((*parsed)["payload"].toString(), juce::String ("ring\a"));
}

TEST (JsonText, BellEscapesOfJucesWriterAreReadableAgain)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"(["a\ab"])", R"(["a\u0007b"])"},
        {R"(["a\\ab"])", R"(["a\\ab"])"},       // an escaped backslash, then "a"
        {R"(["a\\\ab"])", R"(["a\\\u0007b"])"}, // an escaped backslash, then BEL
        {R"(["\n\"a"])", R"(["\n\"a"])"},
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ (ZK::replaceBellEscapes (in), out) << in;
}

} // namespace
