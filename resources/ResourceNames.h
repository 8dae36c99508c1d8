#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The naming rule and the hash of the resource table. The table generator, the lookup and the
// editor's resource provider share them, so a name means the same thing everywhere. Any thread.
namespace BinaryData
{

// h = h * 31 + c over 32 bits, each byte taken as a signed 8-bit value.
constexpr std::uint32_t resourceHashStep (std::uint32_t h, char c) noexcept
{
    return h * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (c)));
}

constexpr std::uint32_t resourceNameHash (std::string_view name) noexcept
{
    std::uint32_t h = 0;
    for (char c : name)
        h = resourceHashStep (h, c);
    return h;
}

// "win-rotary.png" -> "winrotary_png"
inline std::string resourceNameOf (std::string_view fileName)
{
    std::string name;
    name.reserve (fileName.size());
    for (char c : fileName)
    {
        if (c == '.')
            name += '_';
        else if (c != '-')
            name += c;
    }
    return name;
}

// Resource names hold only ASCII letters, digits and "_".
constexpr bool isValidResourceName (std::string_view name) noexcept
{
    if (name.empty())
        return false;
    for (char c : name)
    {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace BinaryData
