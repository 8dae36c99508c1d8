#pragma once

#include "services/ServiceSettings.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace ZK
{

// The processor side of the online services: results come back through this interface.
// Implemented by the class that owns the Backend (it must outlive its Backend);
// called on the message thread only.
class Frontend
{
public:
    virtual ~Frontend() = default;

    // Takes the version service's reply text as it came (the page interprets it).
    virtual void setVersionCheckResult (const juce::String& reply) = 0;
};

// The processor's online services: the version check and the usage statistics.
// One per processor; construct, call and destroy it on the message thread (or the host's
// construction thread). Requests run on tracked background threads (ServiceThreads) that
// never touch the Frontend after the Backend is gone. With logging on, constructing a
// Backend restarts the debug log.
class Backend
{
public:
    // Reads the service settings from the environment (see ServiceSettings).
    explicit Backend (Frontend& owner);
    Backend (Frontend& owner, ServiceSettings settings);
    ~Backend();

    // Asks the maker's service for the latest version; returns at once. A reply with status 200
    // reaches Frontend::setVersionCheckResult later on the message thread; anything else is
    // dropped silently. Does nothing when the service address is empty.
    void checkForUpdate();

    // Completes `parameters` with the event fields (in place, keeping keys the caller set in their
    // position) and posts one usage event; returns as soon as the post is handed to its thread.
    // Does nothing more than completing the fields when the analytics address is empty.
    void sendStat (std::string measurementId, std::string apiSecret,
                   juce::ReferenceCountedObjectPtr<juce::DynamicObject>& parameters);

    // The maker's service address ("scheme://host[:port]" from the settings; empty = disabled).
    juce::String serviceDomain() const;

    // serviceDomain + "/v01/" + endpoint; an empty URL when the service is disabled.
    juce::URL apiUrl (const juce::String& endpoint) const;

    static constexpr const char* productCode = "TWV";

    class VersionCheckTask;
    class SendStatTask;

private:
    // Shared with running tasks: cleared when the Backend goes, so a late reply finds no one.
    struct Link;

    std::shared_ptr<Link> link;
    ServiceSettings settings;

    JUCE_DECLARE_NON_COPYABLE (Backend)
};

} // namespace ZK
