// The web view's process killed under an open editor, as the OOM killer would.
//
// --kill-web-view: once the last opening has loaded, kills (SIGKILL) every child process of the host and
// keeps the editor open: prints "KILLED <processes>", then "VIEW ENDED <reason>" once the editor has logged
// that it lost its web view ("VIEW NOT ENDED" when it did not in the opening's time), takes the screenshot
// (--screenshot) of the editor as it shows that, and prints "PARAMETER <name> <value>" after setting a
// parameter from the host. The run fails unless the view ended and the parameter took the value.
#include "tools/support/ChildProcesses.h"
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/EditorLog.h"
#include "tools/testhost/editor/ScreenCapture.h"

#include <cmath>
#include <csignal>
#include <iostream>

namespace testhost
{
namespace
{
// The reason the newest editor logged for losing its web view, once it has; empty before.
juce::String webViewEndReason (const juce::File& log)
{
    juce::String reason;
    for (const auto& row : readRows (log))
        if (row.message == "Initialised interface")
            reason = {};
        else if (row.message.startsWith ("Web view ended: "))
            reason = row.message.fromFirstOccurrenceOf (": ", false, false);
    return reason;
}

// Kills the web view's process under the open editor and checks that the editor says so while the host
// goes on: its parameters still take values. True when both held.
bool killWebView (HostedPlugin& host, const juce::Component& editor, const juce::File& log, int timeoutMs,
                  const juce::File& screenshot)
{
    const auto children = childProcesses();
    for (const auto child : children)
        kill (child, SIGKILL);
    std::cout << "KILLED " << children.size() << std::endl;

    juce::String reason;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (reason.isEmpty() && juce::Time::getMillisecondCounter() < end)
    {
        HostedPlugin::pumpMessages (100);
        reason = webViewEndReason (log);
    }
    if (reason.isEmpty())
    {
        std::cout << "VIEW NOT ENDED" << std::endl;
        return false;
    }
    std::cout << "VIEW ENDED " << reason << std::endl;

    // The message is painted by the editor itself; give the window a moment to show it.
    HostedPlugin::pumpMessages (1000);
    if (screenshot != juce::File())
        saveScreenshot (captureScreen (physicalArea (editor)), screenshot);

    auto* parameter = host.instance().getParameters()[0];
    if (parameter == nullptr)
        return false;
    const float wanted = parameter->getValue() < 0.5f ? 0.75f : 0.25f;
    parameter->setValueNotifyingHost (wanted);
    HostedPlugin::pumpMessages (200);
    std::cout << "PARAMETER " << parameter->getName (1024) << " " << parameter->getCurrentValueAsText()
              << std::endl;
    return std::abs (parameter->getValue() - wanted) < 1.0e-4f;
}

class KilledWebViewCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--kill-web-view", nullptr, [this] (const juce::String&) { killView = true; }}};
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        if (!(loaded && opening.last && killView))
            return true;
        auto& session = opening.session;
        // The screenshot shows the editor's message, not the page.
        session.screenshotTaken = true;
        return killWebView (*session.host, opening.editor, session.log, session.options.timeoutMs,
                            session.options.screenshot);
    }

private:
    bool killView = false;
};
} // namespace

std::unique_ptr<EditorCheck> makeKilledWebViewCheck()
{
    return std::make_unique<KilledWebViewCheck>();
}

} // namespace testhost
