// The editor held open, for a host killed with it open (the test kills the host from outside).
//
// --hold SECONDS: once the last opening has loaded and every other check has run, prints "HOLDING" and keeps
// the editor open that long.
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/Arguments.h"

#include <iostream>

namespace testhost
{
namespace
{
class HoldCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--hold", "SECONDS",
                 [this] (const juce::String& v) { holdMs = positiveInt (v, "--hold") * 1000; }}};
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        if (loaded && opening.last && holdMs > 0)
        {
            std::cout << "HOLDING" << std::endl;
            HostedPlugin::pumpMessages (holdMs);
        }
        return true;
    }

private:
    int holdMs = 0;
};
} // namespace

std::unique_ptr<EditorCheck> makeHoldCheck()
{
    return std::make_unique<HoldCheck>();
}

} // namespace testhost
