#include "platform/JsonText.h"

#include <limits>

namespace ZK
{
namespace
{
juce::String toJuceString (const std::string& utf8)
{
    if (utf8.find ('\0') == std::string::npos)
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    std::string replaced;
    replaced.reserve (utf8.size() + 16);
    for (char c : utf8)
        replaced += c == '\0' ? std::string ("\xef\xbf\xbd") : std::string (1, c);
    return juce::String::fromUTF8 (replaced.data(), static_cast<int> (replaced.size()));
}

// The parser's message quotes the bytes it stopped at, which may be ill-formed UTF-8: JUCE's UTF-8 reader
// would copy past its buffer on those, so every byte outside ASCII is spelled out as "\xNN" instead.
juce::String reasonText (const char* what)
{
    std::string reason;
    for (const char* c = what; *c != 0; ++c)
    {
        const auto byte = static_cast<unsigned char> (*c);
        if (byte < 0x80)
            reason += *c;
        else
            reason += juce::String::formatted ("\\x%02X", byte).toStdString();
    }
    return juce::String (reason);
}

// Recursion is bounded by the parser's nesting limit.
juce::var toVar (const nlohmann::ordered_json& json)
{
    using Type = nlohmann::json::value_t;
    switch (json.type())
    {
    case Type::object:
    {
        auto object = new juce::DynamicObject();
        for (auto& [key, value] : json.items())
            if (!key.empty()) // juce::Identifier cannot be empty
                object->setProperty (juce::Identifier (toJuceString (key)), toVar (value));
        return juce::var (object);
    }
    case Type::array:
    {
        juce::Array<juce::var> items;
        items.ensureStorageAllocated (static_cast<int> (json.size()));
        for (auto& item : json)
            items.add (toVar (item));
        return items;
    }
    case Type::string:
        return toJuceString (json.get_ref<const std::string&>());
    case Type::boolean:
        return json.get<bool>();
    case Type::number_integer:
    {
        const auto value = json.get<std::int64_t>();
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return static_cast<int> (value);
        return static_cast<juce::int64> (value);
    }
    case Type::number_unsigned:
    {
        const auto value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t> (std::numeric_limits<int>::max()))
            return static_cast<int> (value);
        if (value <= static_cast<std::uint64_t> (std::numeric_limits<juce::int64>::max()))
            return static_cast<juce::int64> (value);
        return static_cast<double> (value);
    }
    case Type::number_float:
        return json.get<double>();
    default:
        return {}; // null (binary and discarded values do not come out of text)
    }
}
} // namespace

std::optional<juce::var> parseJsonText (std::string_view text, juce::String& error, JsonLimits limits)
{
    try
    {
        return toVar (parseUntrustedJson (text, limits));
    }
    catch (const UntrustedJsonError& e)
    {
        error = reasonText (e.what());
        return std::nullopt;
    }
}

std::string replaceBellEscapes (std::string_view jsonText)
{
    std::string out;
    out.reserve (jsonText.size());
    for (std::size_t i = 0; i < jsonText.size(); ++i)
    {
        if (jsonText[i] != '\\' || i + 1 == jsonText.size())
        {
            out += jsonText[i];
            continue;
        }
        // An escape is always two characters here, so "\\a" (a backslash, then "a") stays as it is.
        if (jsonText[i + 1] == 'a')
            out += "\\u0007";
        else
            out.append (jsonText.substr (i, 2));
        ++i;
    }
    return out;
}

std::string writeJsonText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces)
{
    return replaceBellEscapes (
        juce::JSON::toString (value, allOnOneLine, maximumDecimalPlaces).toStdString());
}

} // namespace ZK
