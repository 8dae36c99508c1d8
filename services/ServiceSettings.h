#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace ZK
{

// Where the online services go and how the usage statistics identify the product.
// Each value has a build-time default (CMake cache variable of the same name) and an
// environment override (variable of the same name, read at every fromEnvironment call):
//   TWV_API_URL         maker's web service, "http(s)://host[:port]"; the version check
//   TWV_ANALYTICS_URL   Measurement Protocol collector, "http(s)://host[:port]"; usage statistics
//   TWV_MEASUREMENT_ID  measurement id of the usage statistics
//   TWV_API_SECRET      API secret of the usage statistics (never logged)
// An empty or unusable address (not http or https, or plain http to anything but this machine's
// loopback addresses) switches its service off silently.
struct ServiceSettings
{
    juce::String apiAddress;
    juce::String analyticsAddress;
    std::string measurementId;
    std::string apiSecret;

    // Build-time defaults, each replaced by its environment variable when that is set.
    static ServiceSettings fromEnvironment();

    // The address without a trailing "/", or empty when it is not an https address or an http address
    // of 127.0.0.0/8, localhost or [::1].
    static juce::String usableAddress (const juce::String& address);
};

} // namespace ZK
