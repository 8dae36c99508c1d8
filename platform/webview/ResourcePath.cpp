/*
 * Rejects a path that lacks a leading slash, holds a control character, DEL or backslash, or has
 * an empty, ".", ".." or "~"-led segment.
 */
#include "platform/webview/ResourcePath.h"

#include <algorithm>

namespace ZK::bridge
{

bool isCleanResourcePath (std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    const auto unsafe = [] (char c)
    { return static_cast<unsigned char> (c) < 0x20 || c == 0x7f || c == '\\'; };
    if (std::any_of (path.begin(), path.end(), unsafe))
        return false;
    for (auto rest = path.substr (1); !rest.empty();)
    {
        const auto end = std::min (rest.find ('/'), rest.size());
        const auto segment = rest.substr (0, end);
        if (segment.empty() || segment == "." || segment == ".." || segment.front() == '~')
            return false;
        // After a trailing slash, rest becomes empty and the loop ends, so "/a/" passes while
        // "/a//b" meets an empty segment.
        rest.remove_prefix (std::min (end + 1, rest.size()));
    }
    return true;
}

} // namespace ZK::bridge
