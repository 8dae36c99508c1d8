#pragma once

#include <httplib.h>

#include <string>

namespace ZK::bridge
{

// Decides whether a request may reach the bridge at all: only the Host the server was given, no other
// origin or site, and only with the token, either in the path ("/<token>/...") or in the cookie that
// the token's address sets (the page lives at the root, because its own addresses are absolute).
// Immutable once made; any thread.
class RequestAdmission
{
public:
    RequestAdmission (int port, std::string token);

    // False after writing the refusal into the response.
    bool admit (const httplib::Request& req, httplib::Response& res) const;

    bool hasTokenPrefix (const std::string& path) const;
    const std::string& getCookieName() const noexcept { return cookieName; }

private:
    bool hasTokenCookie (const httplib::Request& req) const;

    std::string token, host, origin, cookieName;
};

void refuse (httplib::Response& res, int status, const std::string& reason);

} // namespace ZK::bridge
