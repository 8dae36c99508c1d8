#include "platform/webview/BridgeServer.h"

#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/BridgeScript.h"
#include "platform/webview/PageMessages.h"
#include "platform/webview/PageSessions.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>

namespace ZK::bridge
{
using namespace std::chrono_literals;

// State shared by the server threads, the message thread and completions. Server threads reach it
// through the server (which outlives them); the message thread and completions hold weak references,
// so what arrives after the server has gone finds nothing and is dropped.
struct BridgeServer::Shared : std::enable_shared_from_this<Shared>
{
    explicit Shared (const WebBrowserOptions& o)
        : options (o), initialisationData (makeInitialisationData (o)), token (makeRandomHexId())
    {
    }

    // Runs fn (Shared&) on the message thread and waits for its result; nullopt when the server stops
    // meanwhile or the message thread does not answer in time (a server thread never waits forever).
    template <typename Fn>
    auto callOnMessageThread (Fn fn) -> std::optional<decltype (fn (std::declval<Shared&>()))>
    {
        using Result = decltype (fn (*this));
        struct Slot
        {
            bool done = false;
            std::optional<Result> value;
        };
        auto slot = std::make_shared<Slot>();
        {
            std::lock_guard guard (waitLock);
            if (stopping)
                return std::nullopt;
        }
        const auto posted = juce::MessageManager::callAsync (
            [weak = weak_from_this(), slot, fn = std::move (fn)]() mutable
            {
                auto self = weak.lock();
                if (self == nullptr)
                    return;
                auto value = fn (*self);
                std::lock_guard guard (self->waitLock);
                slot->value = std::move (value);
                slot->done = true;
                self->waitChanged.notify_all();
            });
        if (!posted)
            return std::nullopt;
        std::unique_lock guard (waitLock);
        waitChanged.wait_for (guard, 10s, [&] { return slot->done || stopping; });
        return slot->done ? std::move (slot->value) : std::nullopt;
    }

    const WebBrowserOptions::NativeFunction* findFunction (const juce::String& name) const
    {
        for (auto& [functionName, function] : options.getNativeFunctions())
            if (functionName == name)
                return &function;
        return nullptr;
    }

    bool hasListener (const juce::String& eventId) const
    {
        for (auto& listener : options.getEventListeners())
            if (listener.first == eventId)
                return true;
        return false;
    }

    // Every message of a batch must have a receiver, or the batch is refused before anything runs.
    bool allDeliverable (const std::vector<PageMessage>& messages, juce::String& error) const
    {
        for (auto& message : messages)
        {
            if (message.eventId == invokeEvent)
            {
                const auto invocation = parseInvocation (message.payload);
                if (!invocation)
                    error = "malformed native function call";
                else if (findFunction (invocation->name) == nullptr)
                    error = "unknown native function \"" + invocation->name + "\"";
                else
                    continue;
                return false;
            }
            if (!hasListener (message.eventId))
            {
                error = "no listener for event \"" + message.eventId + "\"";
                return false;
            }
        }
        return true;
    }

    // Message thread.
    void deliver (const std::string& pageId, const std::vector<PageMessage>& messages)
    {
        for (auto& message : messages)
        {
            if (message.eventId == invokeEvent)
            {
                const auto invocation = parseInvocation (message.payload);
                (*findFunction (invocation->name)) (invocation->params,
                                                    makeCompletion (pageId, invocation->resultId));
                continue;
            }
            for (auto& [eventId, listener] : options.getEventListeners())
                if (eventId == message.eventId)
                    listener (message.payload);
        }
    }

    // Completes once: the first value goes to the page that made the call, if that page still exists.
    WebBrowserOptions::NativeFunctionCompletion makeCompletion (const std::string& pageId,
                                                                const juce::var& resultId)
    {
        auto completed = std::make_shared<std::atomic<bool>> (false);
        return [weak = weak_from_this(), pageId, resultId, completed] (juce::var result)
        {
            if (completed->exchange (true))
                return;
            if (auto self = weak.lock())
            {
                auto payload = new juce::DynamicObject();
                payload->setProperty ("promiseId", resultId);
                payload->setProperty ("result", result);
                self->pages.send (pageId, makeNativeMessage (completeEvent, juce::var (payload)));
            }
        };
    }

    void stop()
    {
        {
            std::lock_guard guard (waitLock);
            stopping = true;
        }
        waitChanged.notify_all();
        pages.closeAll();
    }

    const WebBrowserOptions options;
    const juce::var initialisationData;
    const std::string token;
    PageSessions pages;
    std::atomic<int> pendingDeliveries{0};
    std::string expectedHost, expectedOrigin, cookieName;

    std::mutex waitLock;
    std::condition_variable waitChanged;
    bool stopping = false;
};

namespace
{
bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}

bool sameToken (const char* candidate, const std::string& token)
{
    // Time independent of where the texts differ.
    unsigned difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned> (candidate[i] ^ token[i]);
    return difference == 0;
}

bool hasTokenPrefix (const std::string& path, const std::string& token)
{
    return path.size() >= token.size() + 2 && path[0] == '/' && path[token.size() + 1] == '/' &&
           sameToken (path.data() + 1, token);
}

bool hasTokenCookie (const httplib::Request& req, const BridgeServer::Shared& shared)
{
    const auto cookies = "; " + req.get_header_value ("Cookie");
    const auto key = "; " + shared.cookieName + "=";
    const auto at = cookies.find (key);
    if (at == std::string::npos)
        return false;
    const auto value = at + key.size();
    const auto end = cookies.find (';', value);
    return (end == std::string::npos ? cookies.size() : end) - value == shared.token.size() &&
           sameToken (cookies.data() + value, shared.token);
}

void refuse (httplib::Response& res, int status, const std::string& reason)
{
    res.status = status;
    res.set_content (reason + "\n", "text/plain");
}

// Only this editor's page may talk to the server: the Host it was given, no other origin, and either a
// path below the token or the token's cookie (which the token's address sets). The page itself lives
// at the origin's root, because its own addresses are absolute ("/lib/js/..."). Anything else is
// refused before it reaches a handler.
bool isAdmissible (const BridgeServer::Shared& shared, const httplib::Request& req, httplib::Response& res)
{
    if (req.get_header_value ("Host") != shared.expectedHost)
        return refuse (res, 403, "wrong host"), false;
    if (req.has_header ("Origin") && req.get_header_value ("Origin") != shared.expectedOrigin)
        return refuse (res, 403, "cross-origin request"), false;
    if (const auto site = req.get_header_value ("Sec-Fetch-Site");
        !site.empty() && site != "same-origin" && site != "none")
        return refuse (res, 403, "cross-site request"), false;
    if (!hasTokenPrefix (req.path, shared.token) && !hasTokenCookie (req, shared))
        return refuse (res, 404, "not found"), false;
    if (req.method == "POST" && !startsWith (req.get_header_value ("Content-Type"), "application/json"))
        return refuse (res, 415, "expected application/json"), false;
    return true;
}

std::string toBody (const std::vector<std::byte>& data)
{
    return {reinterpret_cast<const char*> (data.data()), data.size()};
}
} // namespace

BridgeServer::BridgeServer (const WebBrowserOptions& options)
    : shared (std::make_shared<Shared> (options)), http (std::make_unique<httplib::Server>())
{
    http->new_task_queue = [] { return new httplib::ThreadPool (connectionThreads); };
    http->set_payload_max_length (maxBodyBytes);
    // One request per connection: no connection idles between requests, so stopping (on the message
    // thread, when the editor closes) never waits for a browser's idle keep-alive connection.
    http->set_keep_alive_max_count (1);
    http->set_keep_alive_timeout (1);
    http->set_read_timeout (5);
    http->set_write_timeout (5);
    http->set_default_headers ({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"}});
    http->set_pre_routing_handler (
        [s = shared.get()] (const httplib::Request& req, httplib::Response& res)
        {
            return isAdmissible (*s, req, res) ? httplib::Server::HandlerResponse::Unhandled
                                               : httplib::Server::HandlerResponse::Handled;
        });
    addRoutes();
}

BridgeServer::~BridgeServer()
{
    stop();
}

const std::string& BridgeServer::getToken() const noexcept
{
    return shared->token;
}

juce::String BridgeServer::getRootUrl() const
{
    return "http://127.0.0.1:" + juce::String (port) + "/" + juce::String (shared->token);
}

bool BridgeServer::start()
{
    if (listener.joinable())
        return true;
    port = http->bind_to_any_port ("127.0.0.1");
    if (port <= 0)
        return false;
    shared->expectedHost = "127.0.0.1:" + std::to_string (port);
    shared->expectedOrigin = "http://" + shared->expectedHost;
    // Cookies are shared by every port of a host: the name keeps two editors' tokens apart.
    shared->cookieName = "twv_bridge_" + std::to_string (port);
    listener = std::thread ([this] { http->listen_after_bind(); });
    // stop() only reaches a server that has begun listening.
    for (int waited = 0; !http->is_running() && waited < 2000; ++waited)
        std::this_thread::sleep_for (1ms);
    return http->is_running();
}

void BridgeServer::stop()
{
    shared->stop();
    if (listener.joinable())
    {
        http->stop();
        listener.join(); // returns once every connection thread has finished
    }
}

void BridgeServer::emitEvent (const juce::String& eventId, const juce::var& payload)
{
    shared->pages.broadcast (makeNativeMessage (eventId, payload));
}

void BridgeServer::addRoutes()
{
    auto* s = shared.get();
    const auto root = "/" + s->token;

    if (s->options.isNativeIntegrationEnabled())
    {
        http->Get (root + "/" + eventsEndpoint,
                   [s] (const httplib::Request& req, httplib::Response& res)
                   {
                       auto page = s->pages.attach (req.get_param_value ("page"));
                       if (page == nullptr)
                           return refuse (res, 404, "unknown page");
                       res.set_chunked_content_provider (
                           "text/event-stream",
                           [s, page] (size_t, httplib::DataSink& sink)
                           {
                               std::vector<std::string> messages;
                               if (!s->pages.takeMessages (*page, 1s, messages))
                                   return false;
                               // A comment line when idle: a page that has gone fails the write and ends the
                               // stream.
                               std::string chunk = messages.empty() ? ":\n\n" : "";
                               for (auto& message : messages)
                                   chunk += "data: " + message + "\n\n";
                               return sink.write (chunk.data(), chunk.size());
                           },
                           [s, page] (bool) { s->pages.detach (page); });
                   });

        http->Post (root + "/" + postEndpoint,
                    [s] (const httplib::Request& req, httplib::Response& res)
                    {
                        const auto pageId = req.get_param_value ("page");
                        if (!s->pages.isKnown (pageId))
                            return refuse (res, 410, "page has gone");
                        juce::String error;
                        auto messages = parsePageMessages (req.body, error);
                        if (!messages)
                            return refuse (res, 400, error.toStdString());
                        if (!s->allDeliverable (*messages, error))
                            return refuse (res, 404, error.toStdString());
                        if (s->pendingDeliveries.fetch_add (1) >= maxPendingDeliveries)
                        {
                            s->pendingDeliveries.fetch_sub (1);
                            return refuse (res, 503, "too many messages waiting");
                        }
                        const auto posted = juce::MessageManager::callAsync (
                            [weak = s->weak_from_this(), pageId, batch = std::move (*messages)]
                            {
                                if (auto self = weak.lock())
                                {
                                    self->pendingDeliveries.fetch_sub (1);
                                    self->deliver (pageId, batch);
                                }
                            });
                        if (!posted)
                        {
                            s->pendingDeliveries.fetch_sub (1);
                            return refuse (res, 503, "plug-in is shutting down");
                        }
                        res.status = 204;
                    });
    }

    // The token's address sets the cookie and sends the browser to the same path below the root.
    http->Get (root + "(/.*)",
               [s] (const httplib::Request& req, httplib::Response& res)
               {
                   res.set_redirect (req.matches[1].str(), 303);
                   res.set_header ("Set-Cookie",
                                   s->cookieName + "=" + s->token + "; Path=/; HttpOnly; SameSite=Strict");
               });

    http->Get (
        "(/.*)",
        [s] (const httplib::Request& req, httplib::Response& res)
        {
            const auto url = juce::String::fromUTF8 (req.matches[1].str().c_str());
            if (!s->options.getResourceProvider() ||
                url.startsWith ("/" + juce::String (endpointFolder) + "/"))
                return refuse (res, 404, "not found");
            auto answer = s->callOnMessageThread ([url] (Shared& self)
                                                  { return self.options.getResourceProvider() (url); });
            if (!answer)
                return refuse (res, 503, "plug-in did not answer");
            if (!answer->has_value())
                return refuse (res, 404, "not found");
            auto& resource = **answer;
            auto body = toBody (resource.data);
            if (s->options.isNativeIntegrationEnabled() && resource.mimeType.startsWith ("text/html"))
            {
                const auto pageId = s->pages.open();
                body = injectFirstScript (body, makeBridgeScript (s->token, pageId, s->initialisationData));
            }
            res.status = 200;
            res.body = std::move (body);
            // HTTP has no "no type": bytes of unknown type go out as plain bytes (fonts load as such).
            res.set_header ("Content-Type", resource.mimeType.isNotEmpty() ? resource.mimeType.toStdString()
                                                                           : "application/octet-stream");
        });
}

} // namespace ZK::bridge
