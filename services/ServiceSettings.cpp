#include "services/ServiceSettings.h"

#include "services/ServiceDefaults.h"

#include <cstdlib>

namespace ZK
{
namespace
{
// 127.0.0.0/8, localhost or [::1], with or without a port.
bool isLoopbackHost (const juce::String& hostAndPort)
{
    if (hostAndPort.startsWithChar ('['))
        return hostAndPort.upToFirstOccurrenceOf ("]", true, false) == "[::1]";
    const auto host = hostAndPort.upToFirstOccurrenceOf (":", false, false);
    if (host.equalsIgnoreCase ("localhost"))
        return true;
    const auto parts = juce::StringArray::fromTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly ("0123456789") ||
            part.getIntValue() > 255)
            return false;
    return true;
}

std::string fromEnvironmentOr (const char* name, const char* buildDefault)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::string (value) : std::string (buildDefault);
}
} // namespace

ServiceSettings ServiceSettings::fromEnvironment()
{
    ServiceSettings s;
    s.apiAddress = usableAddress (
        juce::String::fromUTF8 (fromEnvironmentOr ("TWV_API_URL", TWV_DEFAULT_API_URL).c_str()));
    s.analyticsAddress = usableAddress (
        juce::String::fromUTF8 (fromEnvironmentOr ("TWV_ANALYTICS_URL", TWV_DEFAULT_ANALYTICS_URL).c_str()));
    s.measurementId = fromEnvironmentOr ("TWV_MEASUREMENT_ID", TWV_DEFAULT_MEASUREMENT_ID);
    s.apiSecret = fromEnvironmentOr ("TWV_API_SECRET", TWV_DEFAULT_API_SECRET);
    return s;
}

juce::String ServiceSettings::usableAddress (const juce::String& address)
{
    // Only web addresses: anything else (file:, a bare word) would make the URL classes read
    // local files or guess a host.
    auto trimmed = address.trim();
    while (trimmed.endsWithChar ('/'))
        trimmed = trimmed.dropLastCharacters (1);

    const auto scheme = trimmed.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto host = trimmed.fromFirstOccurrenceOf ("://", false, false);
    if ((scheme != "http" && scheme != "https") || host.isEmpty() || host.containsAnyOf ("/?#@ "))
        return {};
    // Plain http only where nothing leaves the machine: the usage statistics carry the API secret in
    // the address.
    if (scheme == "http" && !isLoopbackHost (host))
        return {};
    return trimmed;
}

} // namespace ZK
