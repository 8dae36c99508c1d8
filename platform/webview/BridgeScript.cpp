/*
 * Builds the script that puts the page-side bridge into each HTML page and embeds it before the
 * page's own scripts. Initialisation data is collected from the options, reduced to values JSON
 * can carry, turned into JSON and escaped for a script element. It is then placed, with the token,
 * page id and batch limit, into the JavaScript template by plain text substitution.
 * injectFirstScript then finds the earliest opening head, html or doctype tag by a
 * case-insensitive ASCII scan and inserts the element after it.
 */
#include "platform/webview/BridgeScript.h"

#include "platform/webview/BridgeProtocol.h"
#include "platform/JsonText.h"

namespace ZK::bridge
{
namespace
{
// Builds a deep copy. Array elements and DynamicObject properties are sanitised recursively, and
// values that cannot become JSON are replaced by an empty var.
juce::var sanitised (const juce::var& value)
{
    if (value.isUndefined() || value.isMethod() || value.isBinaryData())
        return {};
    if (auto* array = value.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated (array->size());
        for (auto& item : *array)
            copy.add (sanitised (item));
        return copy;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto copy = new juce::DynamicObject();
        for (auto& property : object->getProperties())
            copy->setProperty (property.name, sanitised (property.value));
        return juce::var (copy);
    }
    if (value.isObject())
        return {}; // an object that is not a DynamicObject has no JSON form
    return value;
}

// Keeps "</script>" and "<!--" inside JSON from ending the script element it is embedded in.
std::string escapeForScriptElement (const std::string& json)
{
    std::string out;
    out.reserve (json.size());
    for (char c : json)
    {
        if (c == '<')
            out += "\\u003c";
        else
            out += c;
    }
    return out;
}

// The page-side event backend. Page → native messages are POSTed in order, one request at a time,
// with whatever queued meanwhile sent as one batch; native → page messages arrive as Server-Sent Events.
constexpr const char* backendSource = R"js(
(function () {
  "use strict";
  var endpoint = "/@TOKEN@/@FOLDER@/";
  var page = "@PAGE@";
  var listeners = new Map();
  var nextListenerId = 0;
  var outbox = [];
  var sending = false;
  var maxBatch = @MAXBATCH@;

  function dispatch(eventId, payload) {
    var forEvent = listeners.get(eventId);
    if (!forEvent) return;
    Array.from(forEvent.values()).forEach(function (listener) {
      try { listener(payload); }
      catch (e) { console.error("Listener for native event \"" + eventId + "\" failed:", e); }
    });
  }

  function flush() {
    if (sending || outbox.length === 0) return;
    sending = true;
    var batch = outbox.splice(0, maxBatch);
    fetch(endpoint + "post?page=" + page, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(batch)
    }).then(function (response) {
      if (!response.ok) console.error("The plug-in refused a page message (HTTP " + response.status + ")");
    }, function (error) {
      console.error("The plug-in could not be reached:", error);
    }).then(function () { sending = false; flush(); });
  }

  var backend = {
    addEventListener: function (eventId, listener) {
      if (!listeners.has(eventId)) listeners.set(eventId, new Map());
      var id = nextListenerId++;
      listeners.get(eventId).set(id, listener);
      return [eventId, id];
    },
    removeEventListener: function (registration) {
      var forEvent = listeners.get(registration[0]);
      if (forEvent) forEvent.delete(registration[1]);
    },
    emitEvent: function (eventId, payload) {
      outbox.push({ eventId: eventId, payload: payload === undefined ? null : payload });
      flush();
    },
    emitByBackend: function (eventId, payload) { dispatch(eventId, payload); }
  };

  window.__JUCE__ = Object.freeze({
    initialisationData: Object.freeze(@INITDATA@),
    backend: Object.freeze(backend)
  });

  var stream = new EventSource(endpoint + "events?page=" + page);
  stream.onmessage = function (event) {
    var message;
    try { message = JSON.parse(event.data); } catch (e) { return; }
    dispatch(message.eventId, message.payload);
  };
  stream.onerror = function () {
    if (stream.readyState === EventSource.CLOSED) console.error("The plug-in's event stream has closed");
  };
})();
)js";

void replaceAll (std::string& text, const std::string& key, const std::string& value)
{
    // The search resumes after the inserted value, so a value that contains the key is never
    // scanned again and cannot loop forever.
    for (auto at = text.find (key); at != std::string::npos; at = text.find (key, at + value.size()))
        text.replace (at, key.size(), value);
}

// ASCII only: bytes outside 'A' to 'Z', UTF-8 included, pass through unchanged.
char lower (char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

// Position just after the opening tag "<name" (followed by '>' or whitespace), or npos.
std::size_t afterOpeningTag (const std::string& html, const std::string& name)
{
    for (std::size_t at = html.find ('<'); at != std::string::npos; at = html.find ('<', at + 1))
    {
        // If the name no longer fits after this '<', it cannot fit after any later one either, so
        // the search ends here.
        if (at + 1 + name.size() > html.size())
            return std::string::npos;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = lower (html[at + 1 + i]) == name[i];
        if (!same)
            continue;
        // name must be lowercase, since only the HTML side is lowered. Requiring a following '>'
        // or whitespace keeps "<header>" from matching "head", and a tag cut off at the end of the
        // text gives '\0' and is rejected.
        const auto next = at + 1 + name.size() < html.size() ? html[at + 1 + name.size()] : '\0';
        if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r')
            continue;
        const auto close = html.find ('>', at);
        // For "<head lang=en>x" this returns 14, the index of 'x'. A tag that is never closed
        // gives npos.
        return close == std::string::npos ? std::string::npos : close + 1;
    }
    return std::string::npos;
}
} // namespace

std::string toJson (const juce::var& value)
{
    return writeJsonText (sanitised (value), true);
}

juce::var makeInitialisationData (const WebBrowserOptions& options)
{
    auto data = new juce::DynamicObject();
    // Repeated names gather into one array in registration order: "a" registered with 1 and then
    // with 2 gives {"a": [1, 2]}.
    for (auto& [name, value] : options.getInitialisationData())
    {
        const juce::Identifier key (name);
        if (!data->hasProperty (key))
            data->setProperty (key, juce::Array<juce::var>());
        data->getProperties().getVarPointer (key)->append (value);
    }
    juce::Array<juce::var> functionNames;
    for (auto& function : options.getNativeFunctions())
        functionNames.add (function.first);
    // Set after the loop, so it replaces anything registered under the same name.
    data->setProperty (functionsKey, functionNames);
    return juce::var (data);
}

std::string makeBridgeScript (const std::string& token, const std::string& pageId,
                              const juce::var& initialisationData)
{
    std::string script = backendSource;
    // The initialisation data is substituted last, so placeholder-like text inside it is not
    // replaced by an earlier pass.
    replaceAll (script, "@TOKEN@", token);
    replaceAll (script, "@FOLDER@", endpointFolder);
    replaceAll (script, "@PAGE@", pageId);
    // The page batches no more messages than maxMessagesPerPost.
    replaceAll (script, "@MAXBATCH@", std::to_string (maxMessagesPerPost));
    replaceAll (script, "@INITDATA@", escapeForScriptElement (toJson (initialisationData)));
    return script;
}

std::string injectFirstScript (const std::string& html, const std::string& script, const std::string& nonce)
{
    // With an empty nonce the element has no attribute at all.
    const auto element = (nonce.empty() ? std::string ("<script>") : "<script nonce=\"" + nonce + "\">") +
                         script + "</script>";
    // The first tag found wins in this order, so "<!DOCTYPE html><html><head>" gets the element
    // after "<head>".
    for (const auto* tag : {"head", "html", "!doctype"})
        if (const auto at = afterOpeningTag (html, tag); at != std::string::npos)
            return html.substr (0, at) + element + html.substr (at);
    // Text with none of these tags gets the element at its very start.
    return element + html;
}

} // namespace ZK::bridge
