#pragma once

#include <string_view>

namespace ZK::bridge
{

// Whether a decoded request path may reach a resource provider: it begins with "/", and no segment is
// empty (except after a final "/"), ".", "..", or begins with "~"; no NUL, no backslash, no control
// character. Providers may then join it to a folder without leaving that folder. Any thread.
bool isCleanResourcePath (std::string_view path);

} // namespace ZK::bridge
