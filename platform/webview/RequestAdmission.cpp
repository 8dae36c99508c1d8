#include "platform/webview/RequestAdmission.h"

#include <algorithm>

namespace ZK::bridge
{
namespace
{
// Time independent of where the texts differ.
bool sameToken (const char* candidate, const std::string& token)
{
    // Reads exactly token.size() characters of candidate, so callers check the length first. Every
    // byte difference is ORed in, with no early exit.
    unsigned difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned> (candidate[i] ^ token[i]);
    return difference == 0;
}

std::string_view trimmed (std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix (1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix (1);
    return text;
}
} // namespace

bool isJsonContentType (const std::string& contentType)
{
    const std::string_view type (contentType);
    return equalsIgnoringCase (trimmed (type.substr (0, type.find (';'))), "application/json");
}

RequestAdmission::RequestAdmission (int port, std::string t)
    : token (std::move (t)), host ("127.0.0.1:" + std::to_string (port)), origin ("http://" + host),
      // Cookies are shared by every port of a host: the name keeps two editors' tokens apart.
      cookieName ("twv_bridge_" + std::to_string (port))
{
}

bool RequestAdmission::hasTokenPrefix (const std::string& path) const
{
    // For token "abc", "/abc/x" passes: its size is at least 5, it has a slash at 0 and at 4, and
    // the three characters between are compared.
    return path.size() >= token.size() + 2 && path[0] == '/' && path[token.size() + 1] == '/' &&
           sameToken (path.data() + 1, token);
}

bool RequestAdmission::hasTokenCookie (const HttpRequest& req) const
{
    std::string cookies;
    for (auto& [name, value] : req.headers)
        if (equalsIgnoringCase (name, "Cookie"))
            cookies += "; " + value;
    // Each Cookie header gets a leading "; ", so a header's first cookie matches the same key as
    // the rest: "a=1; twv_bridge_8080=abc" becomes "; a=1; twv_bridge_8080=abc".
    const auto key = "; " + cookieName + "=";
    const auto at = cookies.find (key);
    if (at == std::string::npos)
        return false;
    const auto value = at + key.size();
    const auto end = std::min (cookies.find (';', value), cookies.size());
    // The value ends at the next ';' or at the text's end, and its length must equal the token's
    // before the bytes are compared.
    return end - value == token.size() && sameToken (cookies.data() + value, token);
}

std::optional<HttpReply> RequestAdmission::refuse (const HttpRequest& req) const
{
    const auto site = req.header ("Sec-Fetch-Site");
    // A second Host, Origin or Sec-Fetch-Site could be read differently by whatever sits in between.
    if (req.headerCount ("Host") != 1 || req.header ("Host") != host)
        return refusal (403, "wrong host");
    if (req.headerCount ("Origin") > 1 ||
        (req.headerCount ("Origin") == 1 && req.header ("Origin") != origin))
        return refusal (403, "cross-origin request");
    if (req.headerCount ("Sec-Fetch-Site") > 1 || (!site.empty() && site != "same-origin" && site != "none"))
        return refusal (403, "cross-site request");
    // The header checks run before this one, so a cross-site request is refused with 403 even when
    // it carries the token.
    if (!hasTokenPrefix (req.path) && !hasTokenCookie (req))
        return refusal (404, "not found");
    if (req.method != "GET" && req.method != "POST")
        return refusal (405, "method not allowed");
    if (req.method == "POST" && !isJsonContentType (req.header ("Content-Type")))
        return refusal (415, "expected application/json");
    return std::nullopt;
}

} // namespace ZK::bridge
