/*
 * Small helpers that turn a request into something the bridge can check: ASCII case-insensitive
 * comparison for header names, lookup and counting over the header list in order, query lookup by
 * splitting on '&' and '=', one-line plain-text refusals, and strict percent decoding.
 */
#include "platform/webview/HttpRequest.h"

#include <algorithm>

namespace ZK::bridge
{
namespace
{
char lowerCase (char c)
{
    // ASCII only; bytes outside A to Z, including UTF-8 bytes, compare as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lowerCase (c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}
} // namespace

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerCase (a[i]) != lowerCase (b[i]))
            return false;
    return true;
}

std::string HttpRequest::header (std::string_view name) const
{
    for (auto& [key, value] : headers)
        if (equalsIgnoringCase (key, name))
            return value;
    return {};
}

int HttpRequest::headerCount (std::string_view name) const
{
    int count = 0;
    for (auto& header : headers)
        count += equalsIgnoringCase (header.first, name) ? 1 : 0;
    return count;
}

std::string HttpRequest::parameter (std::string_view name) const
{
    std::string_view rest (query);
    while (!rest.empty())
    {
        // With no '&' left, find gives npos, and the pair runs to the end.
        const auto end = std::min (rest.find ('&'), rest.size());
        const auto pair = rest.substr (0, end);
        const auto equals = pair.find ('=');
        // A pair without '=' matches as a whole. For example, with the query "a=1&b" and the name
        // "b", the result is an empty string, the same as when b is absent.
        if (pair.substr (0, equals) == name)
            return equals == std::string_view::npos ? std::string() : std::string (pair.substr (equals + 1));
        // Tracing "x=1&y=2" for "y": the first pair is "x=1", so 4 characters are dropped, "y=2"
        // remains, and "2" is returned. The min keeps the last pair from stepping past the end.
        rest.remove_prefix (std::min (end + 1, rest.size()));
    }
    return {};
}

HttpReply refusal (int status, const std::string& reason)
{
    return {status, "text/plain", reason + "\n", {}};
}

std::optional<std::string> percentDecode (std::string_view text)
{
    std::string out;
    out.reserve (text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // A '%' needs two characters after it: "%4" at the end is refused, while "%41" of size 3
        // passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue (text[i + 1]), low = hexValue (text[i + 2]);
        // Non-hex digits are refused, and so is "%00", so a decoded path never holds NUL. For
        // example, "%2F" gives 2*16+15 = 47, which is '/'.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        out += static_cast<char> (high * 16 + low);
        i += 2;
    }
    return out;
}

} // namespace ZK::bridge
