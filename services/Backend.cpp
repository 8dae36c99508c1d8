#include "services/Backend.h"

#include "services/DebugLog.h"
#include "services/Product.h"
#include "services/ServiceThreads.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <optional>

namespace ZK
{
namespace
{
constexpr int connectionTimeoutMs = 10000;
constexpr int maxRedirects = 5;
// The version check ends within this time, redirects included, and reads no more than this.
constexpr auto versionCheckDeadline = std::chrono::seconds (10);
constexpr int maxVersionReplyBytes = 64 * 1024;

// "scheme://host[:port]" of an absolute http(s) address, in lower case; empty for anything else.
juce::String originOf (const juce::String& address)
{
    if (!address.containsIgnoreCase ("://"))
        return {};
    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false);
    if ((scheme != "http" && scheme != "https") || authority.isEmpty())
        return {};
    return scheme + "://" + authority.toLowerCase();
}

// Where a redirect from `from` leads, if it stays on the same scheme, host and port; else empty.
juce::String sameOriginTarget (const juce::String& from, const juce::String& location)
{
    const auto origin = originOf (from);
    if (location.startsWithChar ('/') && !location.startsWith ("//"))
        return origin + location;
    if (originOf (location).isNotEmpty() && originOf (location) == origin)
        return location;
    return {};
}
} // namespace

struct Backend::Link
{
    std::mutex lock;
    Frontend* frontend = nullptr; // null once the Backend is gone
    std::vector<std::weak_ptr<CancellableRequest>> versionChecks;
};

// The version request, run on its own thread; a reply of status 200 goes to the message thread.
class Backend::VersionCheckTask
{
public:
    VersionCheckTask (std::shared_ptr<Link> l, juce::URL u, juce::String code,
                      std::shared_ptr<CancellableRequest> r)
        : link (std::move (l)), url (std::move (u)), productCode (std::move (code)), request (std::move (r))
    {
    }

    void run()
    {
        // No reply, however slow or however redirected, keeps the check running past its deadline.
        const RequestDeadline deadline (request, versionCheckDeadline);
        auto address = url.toString (true);
        for (int redirects = 0;; ++redirects)
        {
            juce::WebInputStream stream (juce::URL (address), false);
            stream
                .withExtraHeaders ("Content-Type: application/json\r\nX-From-Service: ZK-" + productCode +
                                   "Version")
                .withConnectionTimeout (connectionTimeoutMs)
                .withNumRedirectsToFollow (0);
            if (!request->attach (stream))
                return;
            const bool connected = stream.connect (nullptr);
            const auto status = connected ? stream.getStatusCode() : 0;
            if (status >= 300 && status < 400 && redirects < maxRedirects)
            {
                // Followed only on the service's own origin: our headers go nowhere else.
                address = sameOriginTarget (address, stream.getResponseHeaders()["Location"]);
                request->detach();
                if (address.isEmpty())
                    return;
                continue;
            }
            const auto reply = status == 200 ? readBounded (stream) : std::nullopt;
            request->detach();
            if (!reply || request->isCancelled())
                return;
            {
                const std::lock_guard<std::mutex> guard (link->lock);
                if (link->frontend == nullptr)
                    return;
            }
            (new ReplyMessage (
                 link, juce::String::createStringFromData (reply->data(), static_cast<int> (reply->size()))))
                ->post();
            return;
        }
    }

    // Message thread: hands the reply to the processor unless it has gone meanwhile.
    static void deliverReply (Link& link, const juce::String& reply)
    {
        const std::lock_guard<std::mutex> guard (link.lock);
        if (link.frontend != nullptr)
            link.frontend->setVersionCheckResult (reply);
    }

private:
    // The whole body, or nothing when it is larger than a version reply can be or breaks off.
    static std::optional<std::string> readBounded (juce::WebInputStream& stream)
    {
        std::string body;
        char buffer[4096];
        while (!stream.isExhausted())
        {
            const auto count = stream.read (buffer, sizeof (buffer));
            if (count <= 0)
                break;
            body.append (buffer, static_cast<std::size_t> (count));
            if (body.size() > static_cast<std::size_t> (maxVersionReplyBytes))
                return std::nullopt;
        }
        if (stream.isError())
            return std::nullopt;
        return body;
    }

    struct ReplyMessage : public juce::CallbackMessage
    {
        ReplyMessage (std::shared_ptr<Link> l, juce::String r) : link (std::move (l)), reply (std::move (r))
        {
        }
        void messageCallback() override { deliverReply (*link, reply); }

        std::shared_ptr<Link> link;
        juce::String reply;
    };

    std::shared_ptr<Link> link;
    juce::URL url;
    juce::String productCode;
    std::shared_ptr<CancellableRequest> request;
};

// The usage-event post, run on its own thread; the answer is not read.
class Backend::SendStatTask
{
public:
    SendStatTask (juce::URL u, std::shared_ptr<CancellableRequest> r)
        : url (std::move (u)), request (std::move (r))
    {
    }

    void run()
    {
        juce::WebInputStream stream (url, false);
        stream.withExtraHeaders ("Content-Type: application/json")
            .withConnectionTimeout (connectionTimeoutMs)
            .withNumRedirectsToFollow (maxRedirects);
        if (!request->attach (stream))
            return;
        stream.connect (nullptr);
        request->detach();
    }

private:
    juce::URL url;
    std::shared_ptr<CancellableRequest> request;
};

Backend::Backend (Frontend& owner) : Backend (owner, ServiceSettings::fromEnvironment()) {}

Backend::Backend (Frontend& owner, ServiceSettings s)
    : link (std::make_shared<Link>()), settings (std::move (s))
{
    link->frontend = &owner;
    restartLog();
}

Backend::~Backend()
{
    const std::lock_guard<std::mutex> guard (link->lock);
    link->frontend = nullptr;
    // A pending check has no one to report to: end it rather than wait out its timeout.
    for (auto& weak : link->versionChecks)
        if (auto request = weak.lock())
            request->cancel();
    link->versionChecks.clear();
}

juce::String Backend::serviceDomain() const
{
    return settings.apiAddress;
}

juce::URL Backend::apiUrl (const juce::String& endpoint) const
{
    if (serviceDomain().isEmpty())
        return {};
    return juce::URL (serviceDomain() + "/v01/" + endpoint);
}

void Backend::checkForUpdate()
{
    const auto url = apiUrl ("versioncheck.php");
    if (url.isEmpty())
        return;

    auto request = std::make_shared<CancellableRequest>();
    {
        const std::lock_guard<std::mutex> guard (link->lock);
        std::erase_if (link->versionChecks, [] (const auto& weak) { return weak.expired(); });
        link->versionChecks.push_back (request);
    }
    auto task = std::make_shared<VersionCheckTask> (
        link, url.withParameter ("p", productCode).withParameter ("v", frameworkVersionString()), productCode,
        request);
    ServiceThreads::instance().launch (std::move (request), [task] { task->run(); });
}

void Backend::sendStat (std::string measurementId, std::string apiSecret,
                        juce::ReferenceCountedObjectPtr<juce::DynamicObject>& parameters)
{
    if (parameters == nullptr)
        parameters = new juce::DynamicObject();

    // setProperty keeps a key's position when the caller has set it already.
    parameters->setProperty ("engagement_time_msec", "1");
    parameters->setProperty ("zk_product_name", productName);
    parameters->setProperty ("zk_product_version", frameworkVersionString());
    parameters->setProperty ("zk_host_name", juce::String (juce::PluginHostType().getHostDescription()));
    parameters->setProperty ("zk_os_name", juce::SystemStats::getOperatingSystemName());
    parameters->setProperty ("zk_os_arch", "x64");
    parameters->setProperty ("zk_user_type", "user");

    if (settings.analyticsAddress.isEmpty())
        return;

    // JUCE's JSON writer escapes every key and value; the client id is escaped the same way.
    const auto body =
        "{\"client_id\":\"" + juce::JSON::escapeString (juce::SystemStats::getUniqueDeviceID()) +
        "\",\"non_personalized_ads\":\"false\",\"events\":[{\"name\":\"zk_vst_event\",\"params\": " +
        juce::JSON::toString (juce::var (parameters.get()), true, 15) + "}]}";

    const auto url = juce::URL (settings.analyticsAddress + "/mp/collect")
                         .withParameter ("measurement_id", juce::String::fromUTF8 (measurementId.c_str()))
                         .withParameter ("api_secret", juce::String::fromUTF8 (apiSecret.c_str()))
                         .withPOSTData (body);

    auto request = std::make_shared<CancellableRequest>();
    auto task = std::make_shared<SendStatTask> (url, request);
    ServiceThreads::instance().launch (std::move (request), [task] { task->run(); });
}

} // namespace ZK
