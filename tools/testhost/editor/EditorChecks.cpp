#include "EditorChecks.h"

namespace testhost
{

std::vector<std::unique_ptr<EditorCheck>> makeEditorChecks()
{
    // The order is the order of what they do at each step, where several do something:
    //   shown:          the audio starts before the first frame and the film;
    //   before any:     the children are watched before the unseen editors start anything;
    //   page loaded:    the children counted first, the page shot after a killed view's message, the hold
    //   last; before close:   the audio stops before the web view's end is held; after the last: the removal
    //   at the close before the stuck view's.
    constexpr std::unique_ptr<EditorCheck> (*makers[])() = {
        makePlayCheck,         makeZombieCheck,        makeUnseenCheck,  makeInspectCheck,
        makeStuckWebViewCheck, makeKilledWebViewCheck, makeOpeningCheck, makeGripCheck,
        makeKeyboardCheck,     makeOffScreenCheck,     makeHoldCheck,
    };
    std::vector<std::unique_ptr<EditorCheck>> checks;
    for (const auto make : makers)
        checks.push_back (make());
    return checks;
}

} // namespace testhost
