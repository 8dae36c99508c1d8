#pragma once

#include "platform/webview/WebBrowserOptions.h"

#include <string>

namespace ZK::bridge
{

// JSON text on one line for a var tree. Values JSON cannot carry (undefined, methods, binary data)
// become null, so the page can always parse what it receives.
std::string toJson (const juce::var& value);

// The page's initialisation data: every name maps to the array of values registered under it, in
// registration order, plus the list of native function names under functionsKey.
juce::var makeInitialisationData (const WebBrowserOptions& options);

// The first script of every HTML page: installs window.__JUCE__ (initialisation data and the event
// backend talking to this page's endpoints under the token) before any page script runs.
std::string makeBridgeScript (const std::string& token, const std::string& pageId,
                              const juce::var& initialisationData);

// Inserts the script element right after the opening head tag (or html tag, or doctype), so that it runs
// before any script the page itself declares; with a nonce, the element carries it for the page's
// Content-Security-Policy.
std::string injectFirstScript (const std::string& html, const std::string& script,
                               const std::string& nonce = {});

} // namespace ZK::bridge
