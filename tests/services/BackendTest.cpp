/*
 * Drives ZK::Backend against a LoopbackServer on the local machine. It covers version checks that
 * hand the reply body to a Frontend, and usage events posted as JSON. RecordingFrontend writes
 * into a Delivered record that the test also holds, so results can be read after the frontend is
 * destroyed. Requests run on threads counted by ZK::ServiceThreads, and replies reach the frontend
 * only when the message loop dispatches them. That is why tests wait with pumpUntil and settle
 * before checking. The ServiceSettings tests cover which addresses are accepted and the
 * environment overrides.
 */
#include "LoopbackServer.h"

#include "services/Backend.h"
#include "services/ServiceThreads.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

namespace
{
using namespace std::chrono_literals;

// What reached a frontend; outlives the frontend so tests can look after it is gone.
struct Delivered
{
    // Bodies are kept in arrival order. DeliversExactlyTheBodiesOfStatus200 compares the whole
    // vector, so an extra or missing delivery is caught, not just a wrong body.
    std::vector<juce::String> replies;
    // Starts true and is and-ed on every delivery, so a single delivery off the message thread
    // leaves it false for the rest of the test.
    bool allOnMessageThread = true;
};

struct RecordingFrontend : ZK::Frontend
{
    explicit RecordingFrontend (std::shared_ptr<Delivered> d) : delivered (std::move (d)) {}

    void setVersionCheckResult (const juce::String& reply) override
    {
        // Recorded before storing the reply, so even a delivery that arrives on a worker thread is
        // both counted and flagged.
        delivered->allOnMessageThread &= juce::MessageManager::getInstance()->isThisTheMessageThread();
        delivered->replies.push_back (reply);
    }

    std::shared_ptr<Delivered> delivered;
};

// Runs the message loop (the test's own thread) until `done` or the limit.
template <typename Predicate> bool pumpUntil (Predicate done, std::chrono::milliseconds limit = 15s)
{
    // done is checked before the deadline on every round. A predicate that is already true returns
    // at once without running the loop, and a timeout returns false for the caller to assert on.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Waits for every service thread to end, then delivers whatever they posted.
void settle (std::chrono::milliseconds limit = 15s)
{
    // A zero running count only means the threads have ended. Their posted replies still sit in
    // the queue, so the loop runs another 50 ms to dispatch them before anything is checked.
    EXPECT_TRUE (pumpUntil ([] { return ZK::ServiceThreads::instance().runningCount() == 0; }, limit));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

ZK::ServiceSettings settingsFor (const LoopbackServer& server)
{
    // The API and analytics addresses both point at the one server, so it sees version checks and
    // posted events alike. The last two fields are the identifiers that the stat tests later
    // expect in the query string.
    return {server.address(), server.address(), "G-H2QW6TZ4NV", "Rq6aTu6LnIu3KdUy0QnTeA"};
}

// The tests compare what the frontend receives with this text character for character, so the body
// must be passed through unparsed.
const std::string versionReply =
    R"({"status":"success","data":{"version":"1.0.5","timestamp":"1767225600"}})";

class VersionCheck : public ::testing::Test
{
protected:
    std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
};

TEST_F (VersionCheck, AsksTheServiceAndHandsTheBodyToTheMessageThread)
{
    LoopbackServer server (200, versionReply);
    RecordingFrontend frontend (delivered);
    ZK::Backend backend (frontend, settingsFor (server));

    backend.checkForUpdate();
    // Waiting for the reply and then settling leaves room for a second delivery to show up before
    // the count of one is checked.
    ASSERT_TRUE (pumpUntil ([&] { return !delivered->replies.empty(); }));
    settle();

    ASSERT_EQ (delivered->replies.size(), 1u);
    EXPECT_EQ (delivered->replies[0].toStdString(), versionReply);
    EXPECT_TRUE (delivered->allOnMessageThread);

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, "/v01/versioncheck.php");
    // The same version string is expected in the posted event body below, so both expectations
    // change together.
    EXPECT_EQ (requests[0].query, "p=TWV&v=1.0.4.0");
    EXPECT_EQ (requests[0].header ("Content-Type"), "application/json");
    EXPECT_EQ (requests[0].header ("X-From-Service"), "ZK-TWVVersion");
}

TEST_F (VersionCheck, DeliversExactlyTheBodiesOfStatus200)
{
    struct Case
    {
        int status;
        std::string body;
        std::vector<juce::String> expected;
    };
    // Only status 200 delivers, and it delivers any body: an empty body gives one empty reply, and
    // non-JSON UTF-8 arrives decoded. Status 404 and 500 deliver nothing even when the body is
    // valid.
    const Case cases[] = {
        {200, "", {""}},
        {200, "not json \xc3\xa4", {juce::String::fromUTF8 ("not json \xc3\xa4")}},
        {404, versionReply, {}},
        {500, versionReply, {}},
    };
    for (const auto& c : cases)
    {
        auto got = std::make_shared<Delivered>();
        LoopbackServer server (c.status, c.body);
        RecordingFrontend frontend (got);
        ZK::Backend backend (frontend, settingsFor (server));

        backend.checkForUpdate();
        // Waiting until the server has seen the request makes settle read the thread count after
        // the check is under way.
        ASSERT_TRUE (server.waitForRequests (1));
        settle();

        EXPECT_EQ (got->replies, c.expected) << "status " << c.status;
    }
}

TEST_F (VersionCheck, ARefusedConnectionDeliversNothing)
{
    std::string closedAddress;
    {
        // The server is destroyed at the end of this block. That leaves an address nothing listens
        // on, so both the check and the stat post meet a refused connection.
        LoopbackServer gone (200, versionReply);
        closedAddress = gone.address();
    }
    RecordingFrontend frontend (delivered);
    ZK::Backend backend (frontend, {closedAddress, closedAddress, "G-H2QW6TZ4NV", "Rq6aTu6LnIu3KdUy0QnTeA"});
    auto params = juce::ReferenceCountedObjectPtr<juce::DynamicObject> (new juce::DynamicObject());

    backend.checkForUpdate();
    backend.sendStat ("G-H2QW6TZ4NV", "Rq6aTu6LnIu3KdUy0QnTeA", params);
    settle();

    EXPECT_TRUE (delivered->replies.empty());
}

TEST_F (VersionCheck, TwoChecksMakeTwoRequestsAndTwoReplies)
{
    LoopbackServer server (200, versionReply);
    RecordingFrontend frontend (delivered);
    ZK::Backend backend (frontend, settingsFor (server));

    // Two calls in a row are not merged. Each makes its own request and gets its own delivery.
    backend.checkForUpdate();
    backend.checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (2));
    settle();

    EXPECT_EQ (server.requests().size(), 2u);
    EXPECT_EQ (delivered->replies.size(), 2u);
}

TEST_F (VersionCheck, AServiceThatNeverAnswersTimesOutSilently)
{
    // The third argument makes the server hold its answer until release is called or the server
    // goes away.
    LoopbackServer server (200, versionReply, true);
    RecordingFrontend frontend (delivered);
    ZK::Backend backend (frontend, settingsFor (server));

    backend.checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (1));
    // The request gives up by itself (10 s without data); the server is still holding its answer.
    settle (30s);
    EXPECT_TRUE (delivered->replies.empty());
}

TEST_F (VersionCheck, HostileRepliesAreRefusedAndTheCheckEndsByItself)
{
    LoopbackServer elsewhere (200, versionReply);
    // The handler answers /v01/moved itself, so a followed same-origin redirect ends in one reply.
    // Any other path gets a 302 to target.
    const auto movedHere = [] (const std::string& target)
    {
        return [target] (const httplib::Request& req, httplib::Response& res)
        {
            if (req.path == "/v01/moved")
                return res.set_content (versionReply, "application/json");
            res.set_redirect (target, 302);
        };
    };
    // Replies with exactly the given number of bytes. 64 KB delivers and one byte more delivers
    // nothing, which pins the size limit to the byte.
    const auto sized = [] (std::size_t bytes)
    {
        return [bytes] (const httplib::Request&, httplib::Response& res)
        { res.set_content (std::string (bytes, 'x'), "text/plain"); };
    };
    // Fast enough for any low-speed limit, slow enough to stay under the size limit for minutes.
    const auto trickle = [] (const httplib::Request&, httplib::Response& res)
    {
        // Each chunk writes 200 spaces after half a second, about 400 bytes a second. The reply
        // never finishes and would take minutes to pass 64 KB, so the case ends only if the
        // backend gives up on its own.
        res.set_chunked_content_provider ("application/json",
                                          [] (size_t, httplib::DataSink& sink)
                                          {
                                              std::this_thread::sleep_for (500ms);
                                              return sink.write (std::string (200, ' ').data(), 200);
                                          });
    };
    struct Case
    {
        const char* what;
        LoopbackServer::Handler handler;
        std::size_t repliesExpected;
    };
    // Only the same-origin path redirect is followed. Another port, another scheme or a
    // page-relative target all give no reply.
    const Case cases[] = {
        {"a reply of 64 KB", sized (64 * 1024), 1},
        {"a reply past 64 KB", sized (64 * 1024 + 1), 0},
        {"a reply that never ends", trickle, 0},
        {"redirect on the same origin", movedHere ("/v01/moved"), 1},
        {"redirect to another port", movedHere (elsewhere.address() + "/v01/moved"), 0},
        {"redirect to another scheme", movedHere ("https://127.0.0.1:1/v01/moved"), 0},
        {"redirect to a page-relative address", movedHere ("moved"), 0},
    };
    for (const auto& c : cases)
    {
        auto got = std::make_shared<Delivered>();
        // A fresh server for each case, with an empty default body, because the case's handler
        // answers instead.
        LoopbackServer server (200, {}, false, c.handler);
        RecordingFrontend frontend (got);
        ZK::Backend backend (frontend, settingsFor (server));

        backend.checkForUpdate();
        ASSERT_TRUE (server.waitForRequests (1)) << c.what;
        settle();

        EXPECT_EQ (got->replies.size(), c.repliesExpected) << c.what;
    }
    // The redirect to another port must not even reach that server, so its request log stays
    // empty.
    EXPECT_TRUE (elsewhere.requests().empty());
}

TEST_F (VersionCheck, ProcessorGoneWhileTheRequestIsPendingIsNeverTouched)
{
    LoopbackServer server (200, versionReply, true);
    auto frontend = std::make_unique<RecordingFrontend> (delivered);
    auto backend = std::make_unique<ZK::Backend> (*frontend, settingsFor (server));

    backend->checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (1));
    // Backend and frontend are destroyed while the server still holds its answer. release then
    // lets the request complete, and the late reply must not reach the deleted frontend. delivered
    // outlives it, so the test can still look.
    backend.reset();
    frontend.reset();
    server.release();
    settle();

    EXPECT_TRUE (delivered->replies.empty());
}

TEST_F (VersionCheck, ProcessorGoneWithTheReplyAlreadyQueuedIsNeverTouched)
{
    LoopbackServer server (200, versionReply);
    auto frontend = std::make_unique<RecordingFrontend> (delivered);
    auto backend = std::make_unique<ZK::Backend> (*frontend, settingsFor (server));

    backend->checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (1));
    // Let the request finish without running the message loop: its reply waits in the queue.
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (ZK::ServiceThreads::instance().runningCount() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (1ms);
    ASSERT_EQ (ZK::ServiceThreads::instance().runningCount(), 0);

    backend.reset();
    frontend.reset();
    // Dispatching the queued reply after the frontend is gone must drop it without a call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_TRUE (delivered->replies.empty());
}

TEST_F (VersionCheck, StoppingTheServiceThreadsEndsPendingRequests)
{
    // What happens when JUCE shuts down or the library unloads with a request in flight.
    LoopbackServer server (200, versionReply, true);
    RecordingFrontend frontend (delivered);
    ZK::Backend backend (frontend, settingsFor (server));

    backend.checkForUpdate();
    ASSERT_TRUE (server.waitForRequests (1));
    // stopAll must come back with no thread running while the server is still holding its answer.
    // So it ends the pending request instead of waiting for it.
    ZK::ServiceThreads::instance().stopAll();

    EXPECT_EQ (ZK::ServiceThreads::instance().runningCount(), 0);
    // Released only after stopping; the loop run that follows checks that nothing was posted for
    // the stopped request.
    server.release();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (delivered->replies.empty());
}

TEST (ServiceSettings, EmptyAddressesStartNoRequest)
{
    auto delivered = std::make_shared<Delivered>();
    RecordingFrontend frontend (delivered);
    // Default ServiceSettings leave both addresses empty. Neither call starts a thread, and apiUrl
    // gives an empty string.
    ZK::ServiceSettings settings;
    settings.measurementId = "G-H2QW6TZ4NV";
    settings.apiSecret = "Rq6aTu6LnIu3KdUy0QnTeA";
    ZK::Backend backend (frontend, settings);
    juce::ReferenceCountedObjectPtr<juce::DynamicObject> params (new juce::DynamicObject());
    params->setProperty ("zk_type", "load");

    backend.checkForUpdate();
    backend.sendStat (settings.measurementId, settings.apiSecret, params);

    EXPECT_EQ (ZK::ServiceThreads::instance().runningCount(), 0);
    EXPECT_TRUE (backend.apiUrl ("versioncheck.php").isEmpty());
}

TEST (ServiceSettings, OnlyWebAddressesAreUsable)
{
    // Plain http is accepted only for loopback hosts: 127.x.x.x, localhost and [::1]. https is
    // accepted for other hosts too. Surrounding spaces and a trailing slash are trimmed, and
    // scheme case is kept. User info, a path, an empty host, a missing scheme or any other scheme
    // makes the result empty.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"http://127.1.2.3", "http://127.1.2.3"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://api.example.com", ""},
        {"http://127.0.0.1.evil.example", ""},
        {"http://128.0.0.1", ""},
        {"http://[::2]:8080", ""},
        {" https://api.example.com/ ", "https://api.example.com"},
        {"HTTPS://api.example.com", "HTTPS://api.example.com"},
        {"", ""},
        {"api.example.com", ""},
        {"file:///etc", ""},
        {"ftp://example.com", ""},
        {"https://", ""},
        {"https://user@example.com", ""},
        {"https://example.com/path", ""},
    };
    for (const auto& [given, usable] : cases)
        EXPECT_EQ (ZK::ServiceSettings::usableAddress (given), juce::String (usable)) << given;
}

TEST (ServiceSettings, EnvironmentOverridesTheBuildDefaults)
{
    const char* names[] = {"TWV_API_URL", "TWV_ANALYTICS_URL", "TWV_MEASUREMENT_ID", "TWV_API_SECRET"};
    setenv (names[0], "http://127.0.0.1:1/", 1);
    setenv (names[1], "http://127.0.0.1:2", 1);
    setenv (names[2], "G-TEST000001", 1);
    setenv (names[3], "other-secret", 1);
    // Values are read at this call, so the variables can be removed right after. The API address
    // loses its trailing slash, just as in usableAddress.
    const auto s = ZK::ServiceSettings::fromEnvironment();
    for (const char* name : names)
        unsetenv (name);

    EXPECT_EQ (s.apiAddress, "http://127.0.0.1:1");
    EXPECT_EQ (s.analyticsAddress, "http://127.0.0.1:2");
    EXPECT_EQ (s.measurementId, "G-TEST000001");
    EXPECT_EQ (s.apiSecret, "other-secret");
}

// The processor posts one event per construction through its backend; here the backend is driven
// directly with the processor's arguments.
std::string expectedStatBody()
{
    // Compared as a plain string, so key order, the spacing inside params and every value must
    // match exactly. Device id, host description and OS name come from the machine the test runs
    // on.
    return "{\"client_id\":\"" + juce::SystemStats::getUniqueDeviceID().toStdString() +
           "\",\"non_personalized_ads\":\"false\",\"events\":[{\"name\":\"zk_vst_event\",\"params\": "
           "{\"zk_type\": \"load\", \"engagement_time_msec\": \"1\", \"zk_product_name\": \"Tarnwell "
           "Reverb\", "
           "\"zk_product_version\": \"1.0.4.0\", \"zk_host_name\": \"" +
           std::string (juce::PluginHostType().getHostDescription()) + "\", \"zk_os_name\": \"" +
           juce::SystemStats::getOperatingSystemName().toStdString() +
           "\", \"zk_os_arch\": \"x64\", \"zk_user_type\": \"user\"}}]}";
}

juce::ReferenceCountedObjectPtr<juce::DynamicObject> loadEvent()
{
    juce::ReferenceCountedObjectPtr<juce::DynamicObject> params (new juce::DynamicObject());
    params->setProperty ("zk_type", "load");
    return params;
}

// Each Backend posts on its own. Two backends sharing a frontend and settings give exactly two
// identical requests.
TEST (UsageStatistics, EachBackendPostsOneEventWithTheExactBody)
{
    LoopbackServer server (200, "");
    auto delivered = std::make_shared<Delivered>();
    RecordingFrontend frontend (delivered);
    const auto settings = settingsFor (server);
    for (int processor = 0; processor < 2; ++processor)
    {
        ZK::Backend backend (frontend, settings);
        auto params = loadEvent();
        backend.sendStat (settings.measurementId, settings.apiSecret, params);
    }
    ASSERT_TRUE (server.waitForRequests (2));
    settle();

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    for (const auto& r : requests)
    {
        EXPECT_EQ (r.method, "POST");
        EXPECT_EQ (r.path, "/mp/collect");
        EXPECT_EQ (r.query, "measurement_id=G-H2QW6TZ4NV&api_secret=Rq6aTu6LnIu3KdUy0QnTeA");
        // Exactly one Content-Type header, not a duplicate added by two layers.
        EXPECT_EQ (r.headerCount ("Content-Type"), 1u);
        EXPECT_EQ (r.header ("Content-Type"), "application/json");
        EXPECT_EQ (r.body, expectedStatBody());
    }
}

// sendStat rewrites the caller's object. The caller's keys keep their places at the front, the
// fixed event keys are appended after them, and a caller value for a fixed key such as
// zk_user_type is overwritten. With default settings no request goes out.
TEST (UsageStatistics, CallerKeysKeepTheirPlaceAndTakeTheEventValues)
{
    auto delivered = std::make_shared<Delivered>();
    RecordingFrontend frontend (delivered);
    ZK::Backend backend (frontend, ZK::ServiceSettings{});
    auto params = loadEvent();
    params->setProperty ("zk_user_type", "admin");

    backend.sendStat ("G-H2QW6TZ4NV", "Rq6aTu6LnIu3KdUy0QnTeA", params);

    const auto& props = params->getProperties();
    const juce::StringArray expectedOrder{"zk_type",         "zk_user_type",       "engagement_time_msec",
                                          "zk_product_name", "zk_product_version", "zk_host_name",
                                          "zk_os_name",      "zk_os_arch"};
    ASSERT_EQ (props.size(), expectedOrder.size());
    for (int i = 0; i < props.size(); ++i)
        EXPECT_EQ (props.getName (i).toString(), expectedOrder[i]);
    EXPECT_EQ (params->getProperty ("zk_user_type").toString(), "user");
    EXPECT_EQ (params->getProperty ("engagement_time_msec").toString(), "1");
}

TEST (UsageStatistics, TextsInTheBodyAreEscaped)
{
    LoopbackServer server (200, "");
    auto delivered = std::make_shared<Delivered>();
    RecordingFrontend frontend (delivered);
    const auto settings = settingsFor (server);
    ZK::Backend backend (frontend, settings);
    // Quotes, a backslash, a newline, a closing script tag and a non-ASCII letter. The body must
    // parse back to the same text, so none of it can end its string early.
    const juce::String hostile = juce::String::fromUTF8 ("lo\"ad\",\"x\":\"\\\n</script>\xc3\xa4");
    juce::ReferenceCountedObjectPtr<juce::DynamicObject> params (new juce::DynamicObject());
    params->setProperty ("zk_type", hostile);
    params->setProperty ("zk_\"key", "v");

    backend.sendStat (settings.measurementId, settings.apiSecret, params);
    ASSERT_TRUE (server.waitForRequests (1));
    settle();

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (server.requests()[0].body.c_str()));
    const auto sent = parsed["events"][0]["params"];
    EXPECT_EQ (sent["zk_type"].toString(), hostile);
    EXPECT_EQ (sent["zk_\"key"].toString(), "v");
    EXPECT_EQ (parsed["client_id"].toString(), juce::SystemStats::getUniqueDeviceID());
    // Exactly three top-level keys, so nothing sent through the values or the quoted key turned
    // into a key of its own.
    EXPECT_EQ (parsed.getDynamicObject()->getProperties().size(), 3);
}

} // namespace

// JUCE's entry point for making the plug-in's processor, declared outside the anonymous namespace
// so it links to the plug-in's own definition.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

TEST (UsageStatistics, EveryProcessorConstructionPostsExactlyOneEvent)
{
    LoopbackServer server (200, "");
    // Set before construction so the processor posts to the loopback server. Only a loopback http
    // address passes usableAddress here.
    setenv ("TWV_ANALYTICS_URL", server.address().c_str(), 1);
    for (std::size_t made = 1; made <= 2; ++made)
    {
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        // The total must rise by exactly one per construction. Settling after the reset and
        // checking again catches a second post from the same processor.
        ASSERT_TRUE (server.waitForRequests (made));
        processor.reset();
        settle();
        EXPECT_EQ (server.requests().size(), made);
    }
    unsetenv ("TWV_ANALYTICS_URL");

    for (const auto& r : server.requests())
    {
        EXPECT_EQ (r.method, "POST");
        EXPECT_EQ (r.query, "measurement_id=G-H2QW6TZ4NV&api_secret=Rq6aTu6LnIu3KdUy0QnTeA");
        EXPECT_EQ (r.body, expectedStatBody());
    }
}
