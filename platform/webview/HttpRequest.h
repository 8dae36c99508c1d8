#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZK::bridge
{

// One request as the bridge sees it, whatever server library read it. Made and used on one thread.
struct HttpRequest
{
    std::string method;
    std::string path;  // percent-decoded, without the query
    std::string query; // as sent, without the "?"
    std::vector<std::pair<std::string, std::string>> headers;

    // The first value of a header (names compare without case), empty when absent.
    std::string header (std::string_view name) const;
    int headerCount (std::string_view name) const;
    // A query parameter as sent (the bridge's own parameters need no decoding).
    std::string parameter (std::string_view name) const;
};

struct HttpReply
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A refusal: plain text with the reason on one line.
HttpReply refusal (int status, const std::string& reason);

// "%XX" sequences decoded; nullopt when one is malformed or decodes to NUL.
std::optional<std::string> percentDecode (std::string_view text);

bool equalsIgnoringCase (std::string_view a, std::string_view b);

} // namespace ZK::bridge
