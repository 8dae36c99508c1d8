#include "platform/webview/BridgeServer.h"

#include "platform/webview/BridgeCore.h"
#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/BridgeScript.h"
#include "platform/webview/RequestAdmission.h"

#include <algorithm>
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
} // namespace

BridgeServer::BridgeServer (const WebBrowserOptions& options)
    : core (std::make_shared<BridgeCore> (options)), http (std::make_unique<httplib::Server>())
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
        [this] (const httplib::Request& req, httplib::Response& res)
        {
            return admission->admit (req, res) ? httplib::Server::HandlerResponse::Unhandled
                                               : httplib::Server::HandlerResponse::Handled;
        });
    if (options.isNativeIntegrationEnabled())
        addBridgeRoutes();
    addPageRoutes();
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
    if (listener.joinable())
        return true;
    port = http->bind_to_any_port ("127.0.0.1");
    if (port <= 0)
        return false;
    admission = std::make_unique<RequestAdmission> (port, core->getToken());
    listener = std::thread ([this] { http->listen_after_bind(); });
    // stop() only reaches a server that has begun listening.
    for (int waited = 0; !http->is_running() && waited < 2000; ++waited)
        std::this_thread::sleep_for (1ms);
    return http->is_running();
}

void BridgeServer::stop()
{
    core->stop();
    if (listener.joinable())
    {
        http->stop();
        listener.join(); // returns once every connection thread has finished
    }
}

void BridgeServer::emitEvent (const juce::String& eventId, const juce::var& payload)
{
    core->emitEvent (eventId, payload);
}

void BridgeServer::addBridgeRoutes()
{
    auto* c = core.get();
    const auto below = "/" + c->getToken() + "/";

    http->Get (below + eventsEndpoint,
               [c] (const httplib::Request& req, httplib::Response& res)
               {
                   auto page = c->getPages().attach (req.get_param_value ("page"));
                   if (page == nullptr)
                       return refuse (res, 404, "unknown page");
                   res.set_chunked_content_provider (
                       "text/event-stream",
                       [c, page] (size_t, httplib::DataSink& sink)
                       {
                           std::vector<std::string> messages;
                           if (!c->getPages().takeMessages (*page, 1s, messages))
                               return false;
                           // A comment when idle: a page that has gone fails the write and ends the stream.
                           std::string chunk = messages.empty() ? ":\n\n" : "";
                           for (auto& message : messages)
                               chunk += "data: " + message + "\n\n";
                           return sink.write (chunk.data(), chunk.size());
                       },
                       [c, page] (bool) { c->getPages().detach (page); });
               });

    http->Post (below + postEndpoint,
                [c] (const httplib::Request& req, httplib::Response& res)
                {
                    juce::String error;
                    switch (c->post (req.get_param_value ("page"), req.body, error))
                    {
                    case BridgeCore::Posted::accepted:
                        res.status = 204;
                        break;
                    case BridgeCore::Posted::gonePage:
                        refuse (res, 410, "page has gone");
                        break;
                    case BridgeCore::Posted::malformed:
                        refuse (res, 400, error.toStdString());
                        break;
                    case BridgeCore::Posted::undeliverable:
                        refuse (res, 404, error.toStdString());
                        break;
                    case BridgeCore::Posted::busy:
                        refuse (res, 503, "too many messages waiting");
                        break;
                    }
                });
}

void BridgeServer::addPageRoutes()
{
    auto* c = core.get();

    // The token's address sets the cookie and sends the browser to the same path below the root.
    http->Get ("/" + c->getToken() + "(/.*)",
               [this] (const httplib::Request& req, httplib::Response& res)
               {
                   const auto target = req.matches[1].str();
                   if (!isPlainLocalPath (target) || target.rfind (endpointFolderPath, 0) == 0)
                       return refuse (res, 404, "not found");
                   res.set_redirect (target, 303);
                   res.set_header ("Set-Cookie", admission->getCookieName() + "=" + core->getToken() +
                                                     "; Path=/; HttpOnly; SameSite=Strict");
               });

    http->Get (
        "(/.*)",
        [c] (const httplib::Request& req, httplib::Response& res)
        {
            const auto url = juce::String::fromUTF8 (req.matches[1].str().c_str());
            const auto& provider = c->getOptions().getResourceProvider();
            if (!provider || url.startsWith (endpointFolderPath))
                return refuse (res, 404, "not found");
            auto answer = c->callOnMessageThread ([url] (BridgeCore& self)
                                                  { return self.getOptions().getResourceProvider() (url); });
            if (!answer)
                return refuse (res, 503, "plug-in did not answer");
            if (!answer->has_value())
                return refuse (res, 404, "not found");
            auto& resource = **answer;
            std::string body (reinterpret_cast<const char*> (resource.data.data()), resource.data.size());
            if (c->getOptions().isNativeIntegrationEnabled() && resource.mimeType.startsWith ("text/html"))
            {
                const auto pageId = c->getPages().open();
                body = injectFirstScript (
                    body, makeBridgeScript (c->getToken(), pageId, c->getInitialisationData()));
            }
            res.status = 200;
            res.body = std::move (body);
            // HTTP has no "no type": bytes of unknown type go out as plain bytes (fonts load as such).
            res.set_header ("Content-Type", resource.mimeType.isNotEmpty() ? resource.mimeType.toStdString()
                                                                           : "application/octet-stream");
        });
}

} // namespace ZK::bridge
