#pragma once

#include "platform/webview/WebBrowserOptions.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib
{
class Server;
}

namespace ZK::bridge
{
class BridgeCore;
class RequestAdmission;

// The loopback HTTP server of one editor: serves the page's resources through the editor's resource
// provider and carries page events (POST) and native events (Server-Sent Events) between the page and
// the native functions and listeners of the options. It listens on 127.0.0.1 only, on a free port, and
// answers only to the right Host, never to another origin, and only to requests that carry a random
// per-server token: in the path ("/<token>/...") or in the cookie that the token's address sets before
// it sends the browser on to the page at the root (the page's own addresses are absolute).
// Native functions, listeners and the resource provider always run on the JUCE message thread.
// Create, start, emit and destroy on the message thread; completions may be called on any thread.
class BridgeServer
{
public:
    explicit BridgeServer (const WebBrowserOptions& options);
    ~BridgeServer(); // stops the server, its threads and every connection

    // Binds a free loopback port and starts serving; false when no port could be bound.
    bool start();
    void stop();

    int getPort() const noexcept { return port; }
    const std::string& getToken() const noexcept;

    // "http://127.0.0.1:<port>/<token>": opened with a path after it, it sends the browser to that path
    // below the root, allowed from then on.
    juce::String getRootUrl() const;

    // Sends an event to every page whose event stream is open; never blocks on the page.
    void emitEvent (const juce::String& eventId, const juce::var& payload);

private:
    void addBridgeRoutes();
    void addPageRoutes();

    std::shared_ptr<BridgeCore> core;
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<RequestAdmission> admission; // made once the port is known
    std::thread listener;
    int port = 0;

    JUCE_DECLARE_NON_COPYABLE (BridgeServer)
};

} // namespace ZK::bridge
