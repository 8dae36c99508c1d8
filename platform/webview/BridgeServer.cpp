#include "platform/webview/BridgeServer.h"

#include "platform/webview/BridgeCore.h"
#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/BridgeScript.h"
#include "platform/webview/RequestAdmission.h"
#include "platform/webview/ResourcePath.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace ZK::bridge
{
using namespace std::chrono_literals;

namespace
{
// A redirect may only lead to a plain path on this server: "//host" would leave it, and decoded
// control characters would end up in the Location header.
bool isPlainLocalPath (const std::string& path)
{
    if (path.empty() || path[0] != '/' || (path.size() > 1 && path[1] == '/'))
        return false;
    return std::all_of (path.begin(), path.end(),
                        [] (char c)
                        {
                            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                   (c >= '0' && c <= '9') ||
                                   std::string_view ("/-._~").find (c) != std::string_view::npos;
                        });
}

// Scripts only from the page's own origin, plus the bridge script the server puts into the page.
std::string contentSecurityPolicy (const std::string& scriptNonce)
{
    return "default-src 'self'; script-src 'self'" +
           (scriptNonce.empty() ? std::string() : " 'nonce-" + scriptNonce + "'") +
           "; style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; form-action 'self'; "
           "frame-ancestors 'none'";
}

// A body a little over the limit is read and dropped, so that its client hears why (answering before
// the body has been read resets the connection under a client that is still sending); a larger one is
// refused at once.
constexpr std::size_t maxDroppedBodyBytes = 4 * maxBodyBytes;

// The request's body must be plain bytes of a stated, bounded length: the page never sends anything
// else, and nothing else can be bounded before it is read.
std::optional<HttpReply> refuseBody (const HttpRequest& req)
{
    if (req.headerCount ("Transfer-Encoding") > 0)
        return refusal (411, "a body needs a Content-Length");
    const auto encoding = req.header ("Content-Encoding");
    if (req.headerCount ("Content-Encoding") > 1 ||
        (!encoding.empty() && !equalsIgnoringCase (encoding, "identity")))
        return refusal (415, "encoded bodies are not accepted");
    const auto length = req.header ("Content-Length");
    std::size_t bytes = 0;
    if (req.headerCount ("Content-Length") != 1 ||
        std::from_chars (length.data(), length.data() + length.size(), bytes).ptr !=
            length.data() + length.size())
        return refusal (411, "a body needs a Content-Length");
    if (bytes > maxDroppedBodyBytes)
        return refusal (413, "body too large");
    return std::nullopt;
}

// Reads the page's messages for its event stream on the stream's connection thread.
struct EventStreamSource
{
    BridgeCore* core;
    std::shared_ptr<PageSessions::Page> page;
    std::string chunk;
    std::size_t sent = 0;
    int socket = -1; // the stream's connection, to see whether the page has closed its end
    std::chrono::milliseconds idleWait = firstIdleWait;

    // A comment when idle keeps the connection within its idle limit. Each wakes WebKit's network and page
    // processes, most of what a hidden page cost at rest, so the wait doubles while nothing comes (the
    // stream's own idle limit is longer). A page that has gone is noticed at the next wake by its closed
    // end (a write to it would succeed once more), within a second of its last message.
    static constexpr std::chrono::milliseconds firstIdleWait = 1s, longestIdleWait = 16s;

    bool peerHasClosed() const
    {
        pollfd end{socket, POLLRDHUP, 0};
        return socket >= 0 && ::poll (&end, 1, 0) == 1 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    static ssize_t read (void* cls, std::uint64_t, char* buffer, std::size_t max)
    {
        auto& self = *static_cast<EventStreamSource*> (cls);
        if (self.sent == self.chunk.size())
        {
            std::vector<std::string> messages;
            if (!self.core->getPages().takeMessages (*self.page, self.idleWait, messages) ||
                (messages.empty() && self.peerHasClosed()))
                return MHD_CONTENT_READER_END_OF_STREAM;
            self.idleWait = messages.empty() ? std::min (self.idleWait * 2, longestIdleWait) : firstIdleWait;
            self.chunk = messages.empty() ? ":\n\n" : "";
            for (auto& message : messages)
                self.chunk += "data: " + message + "\n\n";
            self.sent = 0;
        }
        const auto count = std::min (max, self.chunk.size() - self.sent);
        std::memcpy (buffer, self.chunk.data() + self.sent, count);
        self.sent += count;
        return static_cast<ssize_t> (count);
    }

    static void free (void* cls)
    {
        auto* self = static_cast<EventStreamSource*> (cls);
        self->core->getPages().detach (self->page);
        delete self;
    }
};
} // namespace

// One request while its body arrives.
struct BridgeServer::Exchange
{
    HttpRequest request;
    std::string body;
    std::size_t received = 0;
    ConnectionGuard::Connection* connection = nullptr;
};

// libmicrohttpd's callbacks, on its threads.
class BridgeServer::Callbacks
{
public:
    static ConnectionGuard::Connection* connectionOf (MHD_Connection* c)
    {
        const auto* info = MHD_get_connection_info (c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info != nullptr ? static_cast<ConnectionGuard::Connection*> (info->socket_context) : nullptr;
    }

    static void notifyConnection (void* cls, MHD_Connection* c, void** socketContext,
                                  MHD_ConnectionNotificationCode code)
    {
        auto& guard = static_cast<BridgeServer*> (cls)->guard;
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
        {
            const auto* info = MHD_get_connection_info (c, MHD_CONNECTION_INFO_CONNECTION_FD);
            *socketContext = info != nullptr ? guard.opened (info->connect_fd) : nullptr;
        }
        else if (*socketContext != nullptr)
        {
            guard.closed (static_cast<ConnectionGuard::Connection*> (*socketContext));
            *socketContext = nullptr;
        }
    }

    static void requestCompleted (void*, MHD_Connection*, void** context, MHD_RequestTerminationCode)
    {
        delete static_cast<Exchange*> (*context);
        *context = nullptr;
    }

    // The path and query stay as sent; the server decodes the path itself and refuses a bad one.
    static size_t keepEscapes (void*, MHD_Connection*, char* text) { return std::strlen (text); }

    static MHD_Result addHeader (void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        static_cast<HttpRequest*> (cls)->headers.emplace_back (key, value != nullptr ? value : "");
        return MHD_YES;
    }

    static MHD_Result addParameter (void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        auto& query = *static_cast<std::string*> (cls);
        query += (query.empty() ? "" : "&") + std::string (key) +
                 (value != nullptr ? "=" + std::string (value) : "");
        return MHD_YES;
    }

    static MHD_Result queue (MHD_Connection* c, const HttpReply& reply)
    {
        auto* response = MHD_create_response_from_buffer (
            reply.body.size(), const_cast<char*> (reply.body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr)
            return MHD_NO;
        addCommonHeaders (response, reply.contentType);
        bool hasPolicy = false;
        for (auto& [name, value] : reply.headers)
        {
            MHD_add_response_header (response, name.c_str(), value.c_str());
            hasPolicy = hasPolicy || name == "Content-Security-Policy";
        }
        if (!hasPolicy)
            MHD_add_response_header (response, "Content-Security-Policy", contentSecurityPolicy ({}).c_str());
        const auto queued = MHD_queue_response (c, static_cast<unsigned> (reply.status), response);
        MHD_destroy_response (response);
        return queued;
    }

    static void addCommonHeaders (MHD_Response* response, const std::string& contentType)
    {
        if (!contentType.empty())
            MHD_add_response_header (response, "Content-Type", contentType.c_str());
        MHD_add_response_header (response, "Cache-Control", "no-store");
        MHD_add_response_header (response, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header (response, "Referrer-Policy", "no-referrer");
        // One request per connection: no connection idles between requests.
        MHD_add_response_header (response, "Connection", "close");
    }

    static MHD_Result access (void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                              const char* upload, size_t* uploadSize, void** context)
    {
        auto& server = *static_cast<BridgeServer*> (cls);
        if (*context == nullptr)
        {
            // The headers have arrived: admission before anything else is read or answered.
            auto exchange = std::make_unique<Exchange>();
            exchange->connection = connectionOf (c);
            auto& req = exchange->request;
            req.method = method;
            MHD_get_connection_values (c, MHD_HEADER_KIND, addHeader, &req);
            MHD_get_connection_values (c, MHD_GET_ARGUMENT_KIND, addParameter, &req.query);
            auto path = percentDecode (url);
            if (!path)
                return queue (c, refusal (400, "malformed path"));
            req.path = std::move (*path);
            const auto* admission = server.admitting.load (std::memory_order_acquire);
            if (admission == nullptr)
                return queue (c, refusal (503, "the bridge is starting"));
            if (auto refused = admission->refuse (req))
                return queue (c, *refused);
            if (req.method == "POST")
            {
                if (auto refused = refuseBody (req))
                    return queue (c, *refused);
                *context = exchange.release();
                return MHD_YES;
            }
            server.guard.requestArrived (exchange->connection);
            return server.answer (c, *exchange) ? MHD_YES : MHD_NO;
        }
        auto& exchange = *static_cast<Exchange*> (*context);
        if (*uploadSize > 0)
        {
            // Content-Length bounds what arrives; past the limit it is only counted.
            exchange.received += *uploadSize;
            if (exchange.received > maxDroppedBodyBytes)
                return MHD_NO;
            if (exchange.received <= maxBodyBytes)
                exchange.body.append (upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        server.guard.requestArrived (exchange.connection);
        if (exchange.received > maxBodyBytes)
            return queue (c, refusal (413, "body too large"));
        return server.answer (c, exchange) ? MHD_YES : MHD_NO;
    }
};

BridgeServer::BridgeServer (const WebBrowserOptions& options, ConnectionLimits limits)
    : core (std::make_shared<BridgeCore> (options)), guard (limits)
{
}

BridgeServer::~BridgeServer()
{
    stop();
}

const std::string& BridgeServer::getToken() const noexcept
{
    return core->getToken();
}

juce::String BridgeServer::getRootUrl() const
{
    return "http://127.0.0.1:" + juce::String (port) + "/" + juce::String (core->getToken());
}

bool BridgeServer::start()
{
    if (daemon != nullptr)
        return true;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0; // a free port
    const auto& limits = guard.getLimits();
    // One thread per connection: the resource provider may keep a request waiting for the message
    // thread. poll() rather than select(), since a host may hand out descriptors past 1024.
    daemon = MHD_start_daemon (
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC, 0,
        nullptr, nullptr, &Callbacks::access, this, MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_CONNECTION_LIMIT, limits.maxConnections, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits.maxHeaderBytes, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds,
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::notifyConnection, this, MHD_OPTION_NOTIFY_COMPLETED,
        &Callbacks::requestCompleted, this, MHD_OPTION_UNESCAPE_CALLBACK, &Callbacks::keepEscapes, this,
        MHD_OPTION_END);
    if (daemon == nullptr)
        return false;
    const auto* info = MHD_get_daemon_info (daemon, MHD_DAEMON_INFO_BIND_PORT);
    port = info != nullptr ? info->port : 0;
    if (port <= 0)
    {
        MHD_stop_daemon (daemon);
        daemon = nullptr;
        return false;
    }
    admission = std::make_unique<RequestAdmission> (port, core->getToken());
    admitting.store (admission.get(), std::memory_order_release);
    return true;
}

void BridgeServer::stop()
{
    core->stop(); // ends every stream and every wait for the message thread
    if (daemon == nullptr)
        return;
    listenSocket = MHD_quiesce_daemon (daemon);
    guard.cutAll(); // no connection thread waits for its client
    MHD_stop_daemon (daemon);
    daemon = nullptr;
    admitting.store (nullptr, std::memory_order_release); // a restart makes a new one
    if (listenSocket >= 0)
        ::close (listenSocket);
    listenSocket = -1;
    guard.stop();
}

std::size_t BridgeServer::emitEvent (const juce::String& eventId, const juce::var& payload)
{
    return core->emitEvent (eventId, payload);
}

bool BridgeServer::answer (MHD_Connection* connection, Exchange& exchange)
{
    const auto& req = exchange.request;
    const auto below = "/" + core->getToken() + "/";
    if (req.method == "GET" && core->getOptions().isNativeIntegrationEnabled() &&
        req.path == below + eventsEndpoint)
        return openEventStream (connection, req);
    const auto reply = req.method == "POST" ? answerPost (req, exchange.body) : answerPage (req);
    return Callbacks::queue (connection, reply) == MHD_YES;
}

bool BridgeServer::openEventStream (MHD_Connection* connection, const HttpRequest& req)
{
    auto page = core->getPages().attach (req.parameter ("page"));
    if (page == nullptr)
        return Callbacks::queue (connection, refusal (404, "unknown page")) == MHD_YES;
    const auto* socket = MHD_get_connection_info (connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto* source = new EventStreamSource{core.get(), std::move (page), {}, 0, socket != nullptr ? socket->connect_fd : -1};
    auto* response = MHD_create_response_from_callback (MHD_SIZE_UNKNOWN, 4096, &EventStreamSource::read,
                                                        source, &EventStreamSource::free);
    if (response == nullptr)
    {
        EventStreamSource::free (source);
        return false;
    }
    Callbacks::addCommonHeaders (response, "text/event-stream");
    MHD_add_response_header (response, "Content-Security-Policy", contentSecurityPolicy ({}).c_str());
    guard.becameStream (Callbacks::connectionOf (connection));
    // Its idle comments come further apart than a request's bytes may.
    MHD_set_connection_option (connection, MHD_CONNECTION_OPTION_TIMEOUT,
                               guard.getLimits().streamIdleSeconds);
    const auto queued = MHD_queue_response (connection, 200, response);
    MHD_destroy_response (response);
    return queued == MHD_YES;
}

HttpReply BridgeServer::answerPost (const HttpRequest& req, const std::string& body)
{
    if (!core->getOptions().isNativeIntegrationEnabled() ||
        req.path != "/" + core->getToken() + "/" + postEndpoint)
        return refusal (404, "not found");
    juce::String error;
    switch (core->post (req.parameter ("page"), body, error))
    {
    case BridgeCore::Posted::accepted:
        return {204, {}, {}, {}};
    case BridgeCore::Posted::gonePage:
        return refusal (410, "page has gone");
    case BridgeCore::Posted::malformed:
        return refusal (400, error.toStdString());
    case BridgeCore::Posted::undeliverable:
        return refusal (404, error.toStdString());
    case BridgeCore::Posted::busy:
        break;
    }
    return refusal (503, "too many messages waiting");
}

HttpReply BridgeServer::answerPage (const HttpRequest& req)
{
    // The token's address sets the cookie and sends the browser to the same path below the root.
    if (admission->hasTokenPrefix (req.path))
    {
        const auto target = req.path.substr (core->getToken().size() + 1);
        if (!isPlainLocalPath (target) || !isCleanResourcePath (target) ||
            target.rfind (endpointFolderPath, 0) == 0)
            return refusal (404, "not found");
        return {303,
                {},
                {},
                {{"Location", target},
                 {"Set-Cookie", admission->getCookieName() + "=" + core->getToken() +
                                    "; Path=/; HttpOnly; SameSite=Strict"}}};
    }

    const auto& provider = core->getOptions().getResourceProvider();
    if (!provider || req.path.rfind (endpointFolderPath, 0) == 0 || !isCleanResourcePath (req.path) ||
        !juce::CharPointer_UTF8::isValidString (req.path.data(), static_cast<int> (req.path.size())))
        return refusal (404, "not found");
    const auto url = juce::String::fromUTF8 (req.path.data(), static_cast<int> (req.path.size()));
    auto answer = core->callOnMessageThread ([url] (BridgeCore& self)
                                             { return self.getOptions().getResourceProvider() (url); });
    if (!answer)
        return refusal (503, "plug-in did not answer");
    if (!answer->has_value())
        return refusal (404, "not found");
    auto& resource = **answer;
    HttpReply reply;
    reply.body.assign (reinterpret_cast<const char*> (resource.data.data()), resource.data.size());
    std::string nonce;
    if (core->getOptions().isNativeIntegrationEnabled() && resource.mimeType.startsWith ("text/html"))
    {
        nonce = makeRandomHexId();
        reply.body = injectFirstScript (
            reply.body,
            makeBridgeScript (core->getToken(), core->getPages().open(), core->getInitialisationData()),
            nonce);
    }
    reply.headers.emplace_back ("Content-Security-Policy", contentSecurityPolicy (nonce));
    // HTTP has no "no type": bytes of unknown type go out as plain bytes (fonts load as such).
    reply.contentType =
        resource.mimeType.isNotEmpty() ? resource.mimeType.toStdString() : "application/octet-stream";
    return reply;
}

} // namespace ZK::bridge
