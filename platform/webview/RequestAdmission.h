#pragma once

#include "platform/webview/HttpRequest.h"

#include <optional>
#include <string>

namespace ZK::bridge
{

// Decides whether a request may reach the bridge at all: exactly one Host, the one the server was
// given, no other origin or site, only with the token, either in the path ("/<token>/...") or in the
// cookie that the token's address sets (the page lives at the root, because its own addresses are
// absolute), and page messages only as plain JSON. Runs before anything is answered, read or decoded
// past the headers. Immutable once made; any thread.
class RequestAdmission
{
public:
    RequestAdmission (int port, std::string token);

    // The refusal to send, or nullopt when the request may go on.
    std::optional<HttpReply> refuse (const HttpRequest& req) const;

    bool hasTokenPrefix (const std::string& path) const;
    const std::string& getCookieName() const noexcept { return cookieName; }

private:
    bool hasTokenCookie (const HttpRequest& req) const;

    std::string token, host, origin, cookieName;
};

// "application/json", in any case, with or without parameters ("; charset=utf-8").
bool isJsonContentType (const std::string& contentType);

} // namespace ZK::bridge
