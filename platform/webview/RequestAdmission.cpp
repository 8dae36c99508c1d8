#include "platform/webview/RequestAdmission.h"

namespace ZK::bridge
{
namespace
{
// Time independent of where the texts differ.
bool sameToken (const char* candidate, const std::string& token)
{
    unsigned difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned> (candidate[i] ^ token[i]);
    return difference == 0;
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}
} // namespace

void refuse (httplib::Response& res, int status, const std::string& reason)
{
    res.status = status;
    res.set_content (reason + "\n", "text/plain");
}

RequestAdmission::RequestAdmission (int port, std::string t)
    : token (std::move (t)), host ("127.0.0.1:" + std::to_string (port)), origin ("http://" + host),
      // Cookies are shared by every port of a host: the name keeps two editors' tokens apart.
      cookieName ("twv_bridge_" + std::to_string (port))
{
}

bool RequestAdmission::hasTokenPrefix (const std::string& path) const
{
    return path.size() >= token.size() + 2 && path[0] == '/' && path[token.size() + 1] == '/' &&
           sameToken (path.data() + 1, token);
}

bool RequestAdmission::hasTokenCookie (const httplib::Request& req) const
{
    const auto cookies = "; " + req.get_header_value ("Cookie");
    const auto key = "; " + cookieName + "=";
    const auto at = cookies.find (key);
    if (at == std::string::npos)
        return false;
    const auto value = at + key.size();
    const auto end = std::min (cookies.find (';', value), cookies.size());
    return end - value == token.size() && sameToken (cookies.data() + value, token);
}

bool RequestAdmission::admit (const httplib::Request& req, httplib::Response& res) const
{
    const auto site = req.get_header_value ("Sec-Fetch-Site");
    if (req.get_header_value ("Host") != host)
        refuse (res, 403, "wrong host");
    else if (req.has_header ("Origin") && req.get_header_value ("Origin") != origin)
        refuse (res, 403, "cross-origin request");
    else if (!site.empty() && site != "same-origin" && site != "none")
        refuse (res, 403, "cross-site request");
    else if (!hasTokenPrefix (req.path) && !hasTokenCookie (req))
        refuse (res, 404, "not found");
    else if (req.method == "POST" && !startsWith (req.get_header_value ("Content-Type"), "application/json"))
        refuse (res, 415, "expected application/json");
    else
        return true;
    return false;
}

} // namespace ZK::bridge
