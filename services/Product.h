#pragma once

#include <juce_core/juce_core.h>

namespace ZK
{

// The product's name and version as the build sets them (one place: the root CMakeLists.txt).
inline constexpr const char* productName = TWV_PRODUCT_NAME;

// Product version and build number, "1.0.4.0": log restart, version check and usage statistics.
inline juce::String frameworkVersionString()
{
    return TWV_VERSION;
}

} // namespace ZK
