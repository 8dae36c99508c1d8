/*
 * Tests the bridge's HTTP server end to end, using httplib clients over loopback. The cases cover
 * the token address that sets a cookie, serving the page with the bridge script, resources from
 * the provider, refusing outside or malformed requests, native function calls and page events, and
 * the event stream back to the page. The fixture builds a server whose native functions and event
 * listener count calls and note whether they ran on the message thread, and whose resource
 * provider logs each url it is asked for. Waits for asynchronous results go through pumpUntil, so
 * that the message thread keeps dispatching while the test waits.
 */
#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/BridgeServer.h"
#include "RawClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <regex>

namespace
{
using namespace std::chrono_literals;
using ZK::WebBrowserOptions;

// Runs work on another thread while this (the message) thread keeps dispatching, so that requests that
// need the message thread can finish.
template <typename Fn> auto whilePumping (Fn work)
{
    // Polling with a zero timeout lets the dispatch loop run between checks, 2 ms at a time;
    // result.get rethrows anything the work threw.
    auto result = std::async (std::launch::async, std::move (work));
    while (result.wait_for (0ms) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    return result.get();
}

// Returns once done is true or the limit has passed, without failing, so callers check the
// condition again themselves. A predicate that is always false simply pumps for the whole limit,
// which gives late deliveries time to arrive.
void pumpUntil (const std::function<bool()>& done, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

// An empty mime stays empty; the server then sends application/octet-stream, as the font case
// below shows.
WebBrowserOptions::Resource textResource (const std::string& text, const juce::String& mime)
{
    WebBrowserOptions::Resource r;
    r.data.resize (text.size());
    std::memcpy (r.data.data(), text.data(), text.size());
    r.mimeType = mime;
    return r;
}

// An event stream opened by a test client on its own thread; collects every data line it receives.
class EventStream
{
public:
    EventStream (int port, std::string path) : client ("127.0.0.1", port)
    {
        // Closing has to wait for the next chunk or for this 5 s read timeout, because the content
        // receiver only sees closing when data arrives.
        client.set_read_timeout (5, 0);
        worker = std::thread (
            [this, path]
            {
                const auto result = client.Get (
                    path.c_str(),
                    [this] (const httplib::Response& r)
                    {
                        // Returning false for any status other than 200 stops the Get before it
                        // reads a body.
                        status = r.status;
                        return r.status == 200;
                    },
                    [this] (const char* data, size_t size)
                    {
                        std::lock_guard guard (lock);
                        text.append (data, size);
                        return !closing;
                    });
                // Set however the Get ends: finished, failed or cancelled by close.
                ended = true;
            });
    }
    ~EventStream() { close(); }

    void close()
    {
        closing = true;
        if (worker.joinable())
            worker.join();
    }

    std::vector<juce::var> messages() const
    {
        std::lock_guard guard (lock);
        std::vector<juce::var> out;
        // The text accumulates across chunks, so a data line split between two chunks only matches
        // once the whole line and its newline have arrived.
        static const std::regex line ("data: (.*)\n");
        for (std::sregex_iterator it (text.begin(), text.end(), line), end; it != end; ++it)
            out.push_back (juce::JSON::parse (juce::String ((*it)[1].str())));
        return out;
    }

    std::atomic<int> status{0};
    std::atomic<bool> ended{false};

private:
    httplib::Client client;
    std::thread worker;
    mutable std::mutex lock;
    std::string text;
    std::atomic<bool> closing{false};
};

class BridgeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto options =
            WebBrowserOptions()
                .withNativeIntegrationEnabled()
                .withInitialisationData ("productName", "Tarnwell Reverb")
                .withNativeFunction ("add",
                                     [this] (const juce::Array<juce::var>& args, auto complete)
                                     {
                                         // onMessageThread latches false: a single call off the
                                         // message thread keeps it false for the rest of the test.
                                         onMessageThread = onMessageThread &&
                                                           juce::MessageManager::existsAndIsCurrentThread();
                                         ++calls;
                                         complete ((int)args[0] + (int)args[1]);
                                     })
                .withNativeFunction ("twice",
                                     [this] (const juce::Array<juce::var>&, auto complete)
                                     {
                                         ++calls;
                                         // twice completes two times, so a test can check that
                                         // only the first completion reaches the page.
                                         complete ("first");
                                         complete ("second");
                                     })
                .withNativeFunction ("later",
                                     [this] (const juce::Array<juce::var>&, auto complete)
                                     {
                                         ++calls;
                                         // later keeps its completion in pending, so a test can
                                         // call it after the page has gone.
                                         pending = complete;
                                     })
                .withEventListener ("pageEvent",
                                    [this] (const juce::var& payload)
                                    {
                                        onMessageThread = onMessageThread &&
                                                          juce::MessageManager::existsAndIsCurrentThread();
                                        events.add (payload);
                                    })
                .withResourceProvider (
                    [this] (const juce::String& url) -> std::optional<WebBrowserOptions::Resource>
                    {
                        requestedUrls.add (url);
                        // Only these three paths exist; every other path returns nullopt, which
                        // the server answers with a 404.
                        if (url == "/")
                            return textResource ("<html><head><script src=\"app.js\"></script></head></html>",
                                                 "text/html");
                        if (url == "/lib/app.js")
                            return textResource ("let x = 1;", "text/javascript");
                        if (url == "/font.woff")
                            return textResource ("wOFF", {});
                        return std::nullopt;
                    });
        server = std::make_unique<ZK::bridge::BridgeServer> (options);
        ASSERT_TRUE (server->start());
        // Every bridge endpoint lives under this prefix made from the token.
        root = "/" + server->getToken();
    }

    httplib::Client client() const { return clientFor (server->getPort()); }

    // For a request on a thread of its own: it must not read `server`, which the test may reset meanwhile.
    static httplib::Client clientFor (int port)
    {
        httplib::Client c ("127.0.0.1", port);
        c.set_read_timeout (5, 0);
        return c;
    }

    // A page request as the browser makes it, with the cookie that the token's address set.
    httplib::Result get (const std::string& path, httplib::Headers headers = {})
    {
        // The server's cookie comes after an unrelated one, so the server has to find its own
        // among others.
        headers.emplace ("Cookie", "other=1; twv_bridge_" + std::to_string (server->getPort()) + "=" +
                                       server->getToken());
        return whilePumping ([&] { return client().Get (path.c_str(), headers); });
    }

    // Loads the page and returns the page id its bridge script carries.
    std::string openPage()
    {
        const auto res = get ("/");
        EXPECT_TRUE (res && res->status == 200);
        std::smatch match;
        // The page id is 32 hex characters inside the bridge script. On failure an empty id is
        // returned, and later posts then name a page the server does not know.
        if (!res || !std::regex_search (res->body, match, std::regex ("var page = \"([0-9a-f]{32})\"")))
            return {};
        return match[1].str();
    }

    std::string streamPath (const std::string& page) const { return root + "/__juce__/events?page=" + page; }

    int post (const std::string& page, const std::string& body, httplib::Headers headers = {})
    {
        // Posts go out without pumping and return -1 when no response came back.
        auto res =
            client().Post ((root + "/__juce__/post?page=" + page).c_str(), headers, body, "application/json");
        return res ? res->status : -1;
    }

    static std::string invoke (const char* name, int resultId, const char* params = "[2, 3]")
    {
        // For example, invoke ("add", 7) builds a batch holding one __juce__invoke message with
        // params [2, 3] and resultId 7.
        return juce::String::formatted (
                   R"([{"eventId": "__juce__invoke", "payload": {"name": "%s", "params": %s, "resultId": %d}}])",
                   name, params, resultId)
            .toStdString();
    }

    static std::vector<juce::var> completions (const EventStream& stream)
    {
        std::vector<juce::var> out;
        for (auto& m : stream.messages())
            if (m["eventId"] == "__juce__complete")
                out.push_back (m["payload"]);
        return out;
    }

    std::unique_ptr<ZK::bridge::BridgeServer> server;
    std::string root;
    int calls = 0;
    bool onMessageThread = true;
    juce::Array<juce::var> events;
    juce::StringArray requestedUrls;
    WebBrowserOptions::NativeFunctionCompletion pending;
};

TEST_F (BridgeServerTest, TheTokenAddressSetsTheCookieAndSendsTheBrowserToThePage)
{
    // A path under the token answers 303 to the same path without the token, and sets an HttpOnly,
    // SameSite=Strict cookie named after the port.
    const auto res = client().Get ((root + "/js/main.js").c_str());
    ASSERT_TRUE (res);
    EXPECT_EQ (res->status, 303);
    EXPECT_EQ (res->get_header_value ("Location"), "/js/main.js");
    EXPECT_EQ (res->get_header_value ("Set-Cookie"), "twv_bridge_" + std::to_string (server->getPort()) +
                                                         "=" + server->getToken() +
                                                         "; Path=/; HttpOnly; SameSite=Strict");
    // Only normalised paths: "." and ".." segments and empty ones are not followed either.
    for (const auto* away : {"//evil.example/x", "/a%0d%0aSet-Cookie:%20x=1", "/a b", "/js/../main.js",
                             "/js/%2e%2e/main.js", "/./js/main.js", "/js//main.js", "/.."})
    {
        const auto refused = client().Get ((root + away).c_str());
        ASSERT_TRUE (refused) << away;
        EXPECT_EQ (refused->status, 404) << away;
        EXPECT_FALSE (refused->has_header ("Location")) << away;
    }
    // Neither the redirect nor the refusals ever consulted the provider.
    EXPECT_TRUE (requestedUrls.isEmpty());
}

TEST (BridgeServerWithoutIntegration, ServesThePageAsItIsAndNoBridge)
{
    // Without native integration the page is served unchanged, and both bridge endpoints answer
    // 404 even with the right token and cookie.
    ZK::bridge::BridgeServer server (WebBrowserOptions().withNativeFunction ("add", {}).withResourceProvider (
        [] (const juce::String&)
        { return std::optional (textResource ("<html><head></head></html>", "text/html")); }));
    ASSERT_TRUE (server.start());
    httplib::Client client ("127.0.0.1", server.getPort());
    const httplib::Headers cookie{
        {"Cookie", "twv_bridge_" + std::to_string (server.getPort()) + "=" + server.getToken()}};
    const auto page = whilePumping ([&] { return client.Get ("/", cookie); });
    ASSERT_TRUE (page);
    EXPECT_EQ (page->body, "<html><head></head></html>");
    const auto root = "/" + server.getToken();
    EXPECT_EQ (client.Post ((root + "/__juce__/post?page=x").c_str(), "[]", "application/json")->status, 404);
    EXPECT_EQ (client.Get ((root + "/__juce__/events?page=x").c_str())->status, 404);
}

TEST_F (BridgeServerTest, ServesThePageWithTheBridgeInstalledBeforeItsOwnScripts)
{
    const auto res = get ("/");
    ASSERT_TRUE (res);
    EXPECT_EQ (res->status, 200);
    EXPECT_EQ (res->get_header_value ("Content-Type"), "text/html");
    const auto bridgeAt = res->body.find ("window.__JUCE__");
    ASSERT_NE (bridgeAt, std::string::npos);
    // The bridge script appears before the page's own script element, and its data carries the
    // function list in registration order.
    EXPECT_LT (bridgeAt, res->body.find ("<script src=\"app.js\">"));
    EXPECT_NE (res->body.find (R"("productName": ["Tarnwell Reverb"])"), std::string::npos);
    EXPECT_NE (res->body.find (R"("__juce__functions": ["add", "twice", "later"])"), std::string::npos);
    EXPECT_EQ (requestedUrls, juce::StringArray ("/"));
}

TEST_F (BridgeServerTest, ResourcesComeFromTheProviderWithItsMimeType)
{
    struct Case
    {
        std::string path;
        int status;
        std::string mime, body;
    };
    // A resource with no mime type is sent as application/octet-stream; a missing one gets a plain
    // "not found". The __juce__ path is answered the same way but never reaches the provider, as
    // the final list shows.
    const Case cases[] = {
        {"/lib/app.js", 200, "text/javascript", "let x = 1;"},
        {"/font.woff", 200, "application/octet-stream", "wOFF"},
        {"/missing.png", 404, "text/plain", "not found\n"},
        {"/__juce__/other", 404, "text/plain", "not found\n"},
    };
    for (auto& c : cases)
    {
        const auto res = get (c.path);
        ASSERT_TRUE (res) << c.path;
        EXPECT_EQ (res->status, c.status) << c.path;
        EXPECT_EQ (res->get_header_value ("Content-Type"), c.mime) << c.path;
        EXPECT_EQ (res->body, c.body) << c.path;
    }
    EXPECT_EQ (requestedUrls, juce::StringArray ({"/lib/app.js", "/font.woff", "/missing.png"}));
}

TEST_F (BridgeServerTest, RequestsFromOutsideThePageAreRefusedAndChangeNothing)
{
    const auto page = openPage();
    const auto port = std::to_string (server->getPort());
    struct Case
    {
        const char* what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const std::string postPath = root + "/__juce__/post?page=" + page;
    // Tokens that only nearly match: a comparison that stops early or ignores the length lets them in.
    const auto& token = server->getToken();
    // The first one swaps the last character between 0 and 1, so it differs in exactly one place
    // and keeps the length.
    const std::pair<const char*, std::string> nearTokens[] = {
        {"token with its last character changed", token.substr (0, token.size() - 1) + (token.back() == '0' ? '1' : '0')},
        {"token without its last character", token.substr (0, token.size() - 1)},
        {"token with one character more", token + "0"},
    };
    // A wrong or missing token gives 404, a failed host, origin or fetch-site check gives 403, and
    // the right token with a page the server does not know gives 410.
    std::vector<Case> cases = {
        {"unknown token", "/0123456789abcdef0123456789abcdef/__juce__/post?page=" + page, {}, 404},
        {"no token", "/__juce__/post?page=" + page, {}, 404},
        {"wrong host", postPath, {{"Host", "evil.example:" + port}}, 403},
        {"cross origin", postPath, {{"Origin", "http://evil.example"}}, 403},
        {"other port", postPath, {{"Origin", "http://127.0.0.1:1"}}, 403},
        {"origin that starts like ours", postPath, {{"Origin", "http://127.0.0.1:" + port + "0"}}, 403},
        {"origin under another host",
         postPath,
         {{"Origin", "http://127.0.0.1:" + port + ".evil.example"}},
         403},
        {"second host", postPath, {{"Host", "127.0.0.1:" + port}, {"Host", "evil.example"}}, 403},
        {"cross site", postPath, {{"Sec-Fetch-Site", "cross-site"}}, 403},
        {"unknown page", root + "/__juce__/post?page=0123", {}, 410},
    };
    for (auto& [what, near] : nearTokens)
        cases.push_back ({what, "/" + near + "/__juce__/post?page=" + page, {}, 404});
    for (auto& c : cases)
    {
        const auto res = client().Post (c.path.c_str(), c.headers, invoke ("add", 1), "application/json");
        ASSERT_TRUE (res) << c.what;
        EXPECT_EQ (res->status, c.status) << c.what;
    }
    // The same tokens in the cookie, for a resource the right cookie would fetch.
    for (auto& [what, near] : nearTokens)
    {
        const auto res = whilePumping (
            [&] {
                return client().Get ("/lib/app.js", {{"Cookie", "twv_bridge_" + port + "=" + near}});
            });
        ASSERT_TRUE (res) << what << " in the cookie";
        EXPECT_EQ (res->status, 404) << what << " in the cookie";
    }
    // The right path and page, but a body that is not declared as JSON, is refused with 415.
    const auto plain = client().Post (postPath.c_str(), invoke ("add", 1), "text/plain");
    EXPECT_EQ (plain->status, 415);
    const auto wrongHostPage = whilePumping (
        [&] {
            // localhost names the same machine but is not the host the server was reached by, so
            // the page is refused.
            return client().Get ((root + "/").c_str(), {{"Host", "localhost:" + port}});
        });
    EXPECT_EQ (wrongHostPage->status, 403);

    // Pumping for 50 ms gives anything wrongly queued for the message thread time to run before
    // calls is counted.
    pumpUntil ([] { return false; }, 50ms);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (requestedUrls.size(), 1); // only openPage reached the provider
}

TEST_F (BridgeServerTest, BadPageMessagesAreRefusedAndChangeNothing)
{
    const auto page = openPage();
    struct Case
    {
        const char* what;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"not JSON", "{{{", 400},
        {"not a batch", R"({"eventId": "pageEvent"})", 400},
        {"unknown function", invoke ("nosuch", 1), 404},
        {"call without id", R"([{"eventId": "__juce__invoke", "payload": {"name": "add", "params": []}}])",
         404},
        {"unknown event", R"([{"eventId": "pageEvent", "payload": 1}, {"eventId": "nosuch"}])", 404},
        {"oversized", "[" + std::string (ZK::bridge::maxBodyBytes, ' ') + "]", 413},
        {"nested 70,000 levels", std::string (70000, '[') + std::string (70000, ']'), 400},
    };
    for (auto& c : cases)
        EXPECT_EQ (post (page, c.body), c.status) << c.what;

    pumpUntil ([] { return false; }, 50ms);
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (events.isEmpty());
}

TEST_F (BridgeServerTest, PageMessagesAreJsonOfAnyCaseWithoutLookalikes)
{
    const auto page = openPage();
    // The media type is matched regardless of case and may carry parameters, but longer names that
    // only start with application/json are refused.
    const std::pair<const char*, int> cases[] = {
        {"application/json", 204},    {"APPLICATION/JSON", 204},     {"application/json; charset=utf-8", 204},
        {"application/jsonfoo", 415}, {"application/json-seq", 415}, {"text/plain", 415},
    };
    for (auto& [type, status] : cases)
    {
        const auto res = client().Post ((root + "/__juce__/post?page=" + page).c_str(),
                                        R"([{"eventId": "pageEvent", "payload": "a\u0000b"}])", type);
        ASSERT_TRUE (res) << type;
        EXPECT_EQ (res->status, status) << type;
    }
    // Only the three posts answered 204 deliver an event.
    pumpUntil ([&] { return events.size() == 3; });
    ASSERT_EQ (events.size(), 3);
    EXPECT_EQ (events[0].toString(), juce::String::fromUTF8 ("a\xef\xbf\xbd"
                                                             "b")); // NUL has no place in a juce::String
}

TEST_F (BridgeServerTest, HostilePathsNeverReachTheProvider)
{
    // Each path climbs out of the root, starts at the home directory, doubles or dots a segment,
    // or carries an escaped backslash, NUL, newline or an invalid escape.
    for (const auto* path : {"//etc/passwd", "//proc/self/environ", "/~/.bashrc", "/~root/x",
                             "/lib/../../etc/passwd", "/%2e%2e/etc/passwd", "/./lib/app.js", "/lib//app.js",
                             "/lib%5capp.js", "/lib%00/app.js", "/lib/%0a", "/%zz"})
    {
        const auto res = get (path);
        ASSERT_TRUE (res) << path;
        EXPECT_TRUE (res->status == 404 || res->status == 400) << path << ": " << res->status;
    }
    EXPECT_TRUE (requestedUrls.isEmpty()) << requestedUrls.joinIntoString (" ").toStdString();
    // After all of these, an ordinary path still reaches the provider.
    EXPECT_EQ (get ("/lib/app.js")->status, 200);
}

TEST_F (BridgeServerTest, ThePageMayRunScriptsOnlyFromItsOwnOriginAndTheBridge)
{
    const auto res = get ("/");
    ASSERT_TRUE (res);
    const auto policy = res->get_header_value ("Content-Security-Policy");
    std::smatch nonce;
    ASSERT_TRUE (std::regex_search (policy, nonce, std::regex ("script-src 'self' 'nonce-([0-9a-f]{32})';")))
        << policy;
    EXPECT_NE (policy.find ("default-src 'self';"), std::string::npos) << policy;
    // The bridge's own script element carries the same nonce that the policy allows.
    EXPECT_NE (res->body.find ("<script nonce=\"" + nonce[1].str() + "\">"), std::string::npos);
    EXPECT_NE (get ("/")->get_header_value ("Content-Security-Policy"), policy); // a fresh nonce per page
}

TEST_F (BridgeServerTest, ANativeFunctionCompletesExactlyOnceOnThePageThatCalledIt)
{
    const auto page = openPage();
    const auto otherPage = openPage();
    EventStream stream (server->getPort(), streamPath (page));
    EventStream other (server->getPort(), streamPath (otherPage));
    pumpUntil ([&] { return stream.status == 200 && other.status == 200; });

    // twice completes two times but only its first result is sent; completions arrive in call
    // order, 41 then 42.
    EXPECT_EQ (post (page, invoke ("twice", 41)), 204);
    EXPECT_EQ (post (page, invoke ("add", 42, "[40, 2]")), 204);
    pumpUntil ([&] { return completions (stream).size() >= 2; });
    // The extra 100 ms gives a second completion from twice time to show up, if one were sent.
    pumpUntil ([] { return false; }, 100ms);

    const auto done = completions (stream);
    ASSERT_EQ (done.size(), 2u);
    EXPECT_EQ (juce::JSON::toString (done[0], true), R"({"promiseId": 41, "result": "first"})");
    EXPECT_EQ (juce::JSON::toString (done[1], true), R"({"promiseId": 42, "result": 42})");
    // The other page's stream gets nothing, because completions go only to the page that called.
    EXPECT_TRUE (completions (other).empty());
    EXPECT_TRUE (onMessageThread);
}

TEST_F (BridgeServerTest, PageEventsReachListenersInOrderOnTheMessageThread)
{
    const auto page = openPage();
    EXPECT_EQ (
        post (page,
              R"([{"eventId": "pageEvent", "payload": 1}, {"eventId": "pageEvent", "payload": {"a": [2]}}])"),
        204);
    // Two posts carry three events, which arrive in order across both posts.
    EXPECT_EQ (post (page, R"([{"eventId": "pageEvent", "payload": 3}])"), 204);
    pumpUntil ([&] { return events.size() == 3; });
    ASSERT_EQ (events.size(), 3);
    EXPECT_EQ (juce::JSON::toString (juce::var (events), true), R"([1, {"a": [2]}, 3])");
    EXPECT_TRUE (onMessageThread);
}

TEST_F (BridgeServerTest, NativeEventsReachOpenStreamsOnlyAndAreNotKeptForLater)
{
    const auto page = openPage();
    server->emitEvent ("juce::early", 1); // no stream yet: lost, as it would be for a hidden view
    EventStream stream (server->getPort(), streamPath (page));
    pumpUntil ([&] { return stream.status == 200; });
    // Once the stream is open, an event goes out wrapped with its eventId and payload.
    server->emitEvent ("juce::param", juce::JSON::parse (R"({"index": 3, "value": 0.25})"));
    pumpUntil ([&] { return !stream.messages().empty(); });
    const auto messages = stream.messages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (juce::JSON::toString (messages[0], true),
               R"({"eventId": "juce::param", "payload": {"index": 3, "value": 0.25}})");
}

TEST_F (BridgeServerTest, ACompletionForAPageThatHasGoneIsDroppedQuietly)
{
    const auto page = openPage();
    {
        EventStream stream (server->getPort(), streamPath (page));
        pumpUntil ([&] { return stream.status == 200; });
        // later stores its completion without calling it, so the call is still open when the
        // stream closes below.
        EXPECT_EQ (post (page, invoke ("later", 5)), 204);
        pumpUntil ([&] { return pending != nullptr; });
    }
    // The page's stream has closed; the server notices at its next write.
    pumpUntil ([&] { return post (page, "[]") == 410; });
    // Once a page is gone, every post naming it answers 410, including calls.
    EXPECT_EQ (post (page, invoke ("add", 6)), 410);

    const auto next = openPage();
    EventStream stream (server->getPort(), streamPath (next));
    pumpUntil ([&] { return stream.status == 200; });
    ASSERT_NE (pending, nullptr);
    // The late completion goes nowhere: the new page's stream gets only the marker that follows
    // it.
    pending ("too late");
    server->emitEvent ("juce::marker", 0);
    pumpUntil ([&] { return !stream.messages().empty(); });
    const auto messages = stream.messages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0]["eventId"], "juce::marker");

    server.reset();
    pending ("after the server"); // nothing left to reach: no crash, no effect
}

TEST_F (BridgeServerTest, PagesBeyondTheLimitPushTheOldestOut)
{
    std::vector<std::string> pages;
    // Opening maxPages + 1 pages pushes out the first; the second and the last are still known,
    // and both calls run.
    for (std::size_t i = 0; i <= ZK::bridge::maxPages; ++i)
        pages.push_back (openPage());
    EXPECT_EQ (post (pages.front(), invoke ("add", 1)), 410);
    EXPECT_EQ (post (pages.back(), invoke ("add", 1)), 204);
    EXPECT_EQ (post (pages[1], invoke ("add", 2)), 204);
    pumpUntil ([&] { return calls == 2; });
    EXPECT_EQ (calls, 2);
}

TEST_F (BridgeServerTest, AFloodOfMessagesIsRefusedWithoutWaitingForTheMessageThread)
{
    const auto page = openPage();
    int accepted = 0, refused = 0;
    // Nothing pumps during these posts, so deliveries pile up. Each post beyond
    // maxPendingDeliveries gets 503 at once rather than waiting for the message thread.
    for (int i = 0; i < ZK::bridge::maxPendingDeliveries + 20; ++i)
    {
        const auto status = post (page, R"([{"eventId": "pageEvent", "payload": 0}])");
        accepted += status == 204;
        refused += status == 503;
    }
    EXPECT_EQ (accepted, ZK::bridge::maxPendingDeliveries);
    EXPECT_EQ (refused, 20);
    pumpUntil ([&] { return events.size() == accepted; });
    EXPECT_EQ (events.size(), accepted);
    // Once the queue has drained, a new post is accepted again.
    EXPECT_EQ (post (page, R"([{"eventId": "pageEvent", "payload": 0}])"), 204);
}

TEST_F (BridgeServerTest, StoppingEndsStreamsAndRequestsThatWaitForTheMessageThread)
{
    const auto page = openPage();
    EventStream stream (server->getPort(), streamPath (page));
    pumpUntil ([&] { return stream.status == 200; }, 20s);
    ASSERT_EQ (stream.status, 200) << "the event stream did not open within 20 s";
    // A resource request, whole on the wire before the stop, that needs the message thread, which is busy
    // stopping the server: it is refused or cut off, never answered from the provider.
    twv_test::RawClient waiting (server->getPort());
    // The request is sent whole before the stop, so the server may already have read it when it
    // begins stopping.
    ASSERT_TRUE (waiting.send ("GET /lib/app.js HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string (server->getPort()) +
                               "\r\nCookie: twv_bridge_" + std::to_string (server->getPort()) + "=" +
                               server->getToken() + "\r\n\r\n"));
    server.reset();
    const auto answer = waiting.receive (20s);
    // An empty answer means the connection closed without a response.
    EXPECT_TRUE (answer.empty() || answer.rfind ("HTTP/1.1 503", 0) == 0) << answer;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!stream.ended && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (10ms);
    EXPECT_TRUE (stream.ended) << "the event stream was still open 20 s after the stop";
    // Only openPage's request ever reached the provider.
    EXPECT_EQ (requestedUrls, juce::StringArray ("/"));
}

} // namespace
