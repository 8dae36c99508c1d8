// Editors that are not on the screen, as hosts make them before they show one.
//
// --drop-unseen: before the first opening, makes an editor and drops it a second later without putting it in
// a window, then one shown in a window inside a top-level window that is never mapped; prints "UNSEEN without
// a window STARTED <n>" and "UNSEEN in an unmapped window STARTED <n>": how many web view programs the host
// had started meanwhile. Then, counted the same way, one shown in a window inside a top-level window that is
// mapped: "SHOWN in a mapped window STARTED <n>", which is 1 unless the count misses web views.
//
// --map-late: before the first opening (after --drop-unseen's editors), shows an editor in a window inside a
// top-level window that is mapped only a second later; prints "LATE BEFORE MAPPING STARTED <n>" (web view
// programs started while it was off the screen), then once mapped "LATE AFTER MAPPING LOADED" when its page
// asked for the plug-in state in time ("LATE AFTER MAPPING NOT LOADED" otherwise, and the run fails) and
// "LATE STARTED AFTER MAPPING <n>", the web view programs started since and still there.
#include "tools/testhost/DesktopAtoms.h"
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/EditorLog.h"
#include "tools/testhost/editor/WebViewProcess.h"

#include <iostream>
#include <set>
#include <utility>

namespace testhost
{
namespace
{
// The web view programs the host starts over a second from now that were not among `before`.
std::set<pid_t> webViewsStartedOverASecond (const std::set<pid_t>& before)
{
    std::set<pid_t> started;
    for (int look = 0; look < 20; ++look)
    {
        HostedPlugin::pumpMessages (50);
        for (const auto program : webViewPrograms())
            if (!before.contains (program))
                started.insert (program);
    }
    return started;
}

// A top-level window of the display that is never mapped unless asked (destroyUnmappedWindow ends it).
unsigned long unmappedWindow()
{
    const auto window = createUnmappedWindow();
    if (window == 0)
        throw Failure ("no X display to make a window on");
    return window;
}

std::unique_ptr<juce::AudioProcessorEditor> newEditor (juce::AudioProcessor& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        throw Failure ("the plug-in made no editor");
    return editor;
}

// Editors made and dropped without being seen: one never put in a window, one shown in a window that is
// inside a window never mapped. Each is kept for a second. Then one shown in a window inside a mapped
// window, counted the same way: the count's own control.
void dropUnseenEditors (juce::AudioProcessor& plugin)
{
    enum class Where
    {
        noWindow,
        unmapped,
        mapped
    };
    constexpr std::pair<Where, const char*> editors[]{{Where::noWindow, "UNSEEN without a window"},
                                                      {Where::unmapped, "UNSEEN in an unmapped window"},
                                                      {Where::mapped, "SHOWN in a mapped window"}};
    const auto unmapped = unmappedWindow(), mapped = unmappedWindow();
    mapUnmappedWindow (mapped);
    for (const auto& [where, what] : editors)
    {
        const auto before = webViewPrograms();
        std::set<pid_t> started;
        {
            const auto editor = newEditor (plugin);
            if (where != Where::noWindow)
            {
                editor->addToDesktop (0, reinterpret_cast<void*> (where == Where::mapped ? mapped : unmapped));
                editor->setVisible (true);
            }
            started = webViewsStartedOverASecond (before);
        }
        std::cout << what << " STARTED " << started.size() << std::endl;
        HostedPlugin::pumpMessages (200);
    }
    destroyUnmappedWindow (mapped);
    destroyUnmappedWindow (unmapped);
}

// An editor shown in a window inside a top-level window that the host maps only a second later, as a host
// shows a window it made hidden. True when its page loaded.
bool showLate (juce::AudioProcessor& plugin, const juce::File& log, int timeoutMs, size_t& rowsShown)
{
    const auto hidden = unmappedWindow();
    const auto before = webViewPrograms();
    bool loaded = false;
    {
        const auto editor = newEditor (plugin);
        editor->addToDesktop (0, reinterpret_cast<void*> (hidden));
        editor->setVisible (true);
        const auto started = webViewsStartedOverASecond (before);
        std::cout << "LATE BEFORE MAPPING STARTED " << started.size() << std::endl;
        mapUnmappedWindow (hidden);
        loaded = waitForPage (log, timeoutMs, rowsShown);
        std::cout << "LATE AFTER MAPPING " << (loaded ? "LOADED" : "NOT LOADED") << std::endl;
        // Tells a view that never started from a page slow to come, on a loaded machine.
        std::set<pid_t> startedShown;
        for (const auto program : webViewPrograms())
            if (!before.contains (program) && !started.contains (program))
                startedShown.insert (program);
        std::cout << "LATE STARTED AFTER MAPPING " << startedShown.size() << std::endl;
    }
    HostedPlugin::pumpMessages (200);
    destroyUnmappedWindow (hidden);
    return loaded;
}

class UnseenCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--drop-unseen", nullptr, [this] (const juce::String&) { dropUnseen = true; }},
                {"--map-late", nullptr, [this] (const juce::String&) { mapLate = true; }}};
    }

    bool beforeOpenings (Session& session) override
    {
        auto& plugin = session.host->instance();
        if (dropUnseen)
            dropUnseenEditors (plugin);
        return !mapLate || showLate (plugin, session.log, session.options.timeoutMs, session.rowsShown);
    }

private:
    bool dropUnseen = false, mapLate = false;
};
} // namespace

std::unique_ptr<EditorCheck> makeUnseenCheck()
{
    return std::make_unique<UnseenCheck>();
}

} // namespace testhost
