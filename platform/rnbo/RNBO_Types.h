#pragma once

// Basic value types of the patch runtime and the message-tag hash.
// Everything here is plain data: usable from any thread.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace RNBO
{

using MillisecondTime = double; // engine time in milliseconds since the engine started
using SampleIndex = std::uint64_t;
using SampleValue = double; // the patch computes in double precision
using SampleRate = double;
using Index = std::size_t;
using ParameterIndex = int; // -1 is the invalid index
using ParameterValue = double;
using MessageTag = std::uint32_t; // tagHash of a tag or an object path
using ClockId = std::int32_t;
using DataRefIndex = int;
using OutletIndex = int;
using MessageIndex = int;

using SampleArray = SampleValue*;
using ConstSampleArray = const SampleValue*;
using SignalArray = SampleValue* const*;
using ConstSignalArray = const SampleValue* const*;

constexpr ParameterIndex INVALID_INDEX = -1;
constexpr Index INVALID_SIGNAL_INDEX = std::numeric_limits<Index>::max();

// Stamp meaning "at the engine's current time" for calls made from outside the patch.
constexpr MillisecondTime RNBOTimeNow = -1.0;

// Template argument of generated patcher classes that run on this (external) engine.
class EXTERNALENGINE
{
};

// 0 for empty text, else h = first character, then h = 65599 h + c over signed characters, modulo 2^32.
constexpr MessageTag tagHash (std::string_view text) noexcept
{
    if (text.empty())
        return 0;
    auto code = [] (char c)
    { return static_cast<MessageTag> (static_cast<std::int32_t> (static_cast<signed char> (c))); };
    MessageTag h = code (text[0]);
    for (std::size_t i = 1; i < text.size(); ++i)
        h = h * 65599u + code (text[i]);
    return h;
}

constexpr MessageTag tagHash (const char* text) noexcept
{
    return text == nullptr ? 0 : tagHash (std::string_view (text));
}

} // namespace RNBO
