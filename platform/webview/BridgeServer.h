#pragma once

#include "platform/webview/ConnectionGuard.h"
#include "platform/webview/WebBrowserOptions.h"

#include <atomic>
#include <memory>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

namespace ZK::bridge
{
class BridgeCore;
class RequestAdmission;
struct HttpRequest;
struct HttpReply;

// The loopback HTTP server of one editor: serves the page's resources through the editor's resource
// provider and carries page events (POST) and native events (Server-Sent Events) between the page and
// the native functions and listeners of the options. It listens on 127.0.0.1 only, on a free port, and
// answers only to the right Host, never to another origin, and only to requests that carry a random
// per-server token: in the path ("/<token>/...") or in the cookie that the token's address sets before
// it sends the browser on to the page at the root (the page's own addresses are absolute).
// libmicrohttpd reads the requests (one thread per connection, request line and headers bounded by its
// per-connection memory); the ConnectionGuard bounds their number and their time, so no client can
// hold the server, its threads or the host's descriptors, and stopping never waits for a client.
// Native functions, listeners and the resource provider always run on the JUCE message thread.
// Create, start, emit and destroy on the message thread; completions may be called on any thread.
class BridgeServer
{
public:
    explicit BridgeServer (const WebBrowserOptions& options, ConnectionLimits limits = {});
    ~BridgeServer(); // stops the server, its threads and every connection

    // Binds a free loopback port and starts serving; false when no port could be bound.
    bool start();
    void stop();

    int getPort() const noexcept { return port; }
    const std::string& getToken() const noexcept;

    // "http://127.0.0.1:<port>/<token>": opened with a path after it, it sends the browser to that path
    // below the root, allowed from then on.
    juce::String getRootUrl() const;

    // Sends an event to every page whose event stream is open; never blocks on the page. Returns how many
    // events full queues dropped for it (BridgeCore::emitEvent).
    std::size_t emitEvent (const juce::String& eventId, const juce::var& payload);

private:
    struct Exchange;
    class Callbacks;

    // Server threads: the answer to a request that has fully arrived (null for an event stream, which
    // was queued on the connection already).
    bool answer (MHD_Connection* connection, Exchange& exchange);
    HttpReply answerPage (const HttpRequest& req);
    HttpReply answerPost (const HttpRequest& req, const std::string& body);
    bool openEventStream (MHD_Connection* connection, const HttpRequest& req);

    std::shared_ptr<BridgeCore> core;
    ConnectionGuard guard;
    std::unique_ptr<RequestAdmission> admission; // made once the port is known
    // `admission` as the connection threads see it: published once it is made, null before and after the
    // daemon runs. A client can connect between the daemon's start and that moment; it is refused.
    std::atomic<const RequestAdmission*> admitting{nullptr};
    MHD_Daemon* daemon = nullptr;
    int listenSocket = -1; // closed after the daemon has stopped
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (BridgeServer)
};

} // namespace ZK::bridge
