// Clicks and keys as a user gives them, under a window manager that focuses windows on click (as desktops
// do), through xdotool; with the page's save-as dialog.
//
// --clicks SEQUENCE (of R, C, A, B, E, W, S, L and K): once the last opening has loaded, clicks in the page and
// types into its text fields as a user does, and after each click or entry types a key for the host. "R"
// right-clicks the Decay knob, which opens its text field, types a value and Return, and prints "TYPED
// <value> GOT <the parameter's value> HOST KEYS <keys that reached this host's window meanwhile>"; "C", "A"
// and "B" do the same with more between the opening and the typing, and print the same line after "CLICKED
// IN ", "AWAY AND BACK " or "AWAY BACK CLICKED IN ": "C" clicks inside the open field, "A" activates another
// client's window and then this host's window again, "B" does both (away and back, then the click). "E"
// types into the field and Escape, and prints "ESCAPED <value> GOT <the parameter's value> WAS <its value
// before> HOST KEYS <n>". "W" types into the field, and with the field open the host withdraws its window (as
// a JUCE host's setVisible (false)) and shows it again, and the user activates it; prints "WITHDRAWN TYPED
// <value> GOT <the parameter's value> WAS <its value before> HOST KEYS <n> SEEN <went 0|1> <back 0|1> LEFT
// <pixels>" (whether the editor heard that its page went off the screen and came back, and how many pixels of
// the page shown again differ from the page before the field opened). "S" opens the page's save-as dialog, clicks in its name field, types a new name
// over the one there and Return, and prints "SAVED AS TYPED <name> GOT <the plug-in's program then> HOST
// KEYS <n>". "L" left-clicks an empty spot of the page, "K" the Decay knob without moving. After each, one
// more key is typed and "AFTER <RETURN|ESCAPE|SAVED AS|EMPTY SPOT|KNOB> HOST KEYS <n> GOT <the parameter's
// value> WAS <its value before>" printed ("AFTER WITHDRAWN ..." after "W"). The run fails unless every value
// typed reached its place, no key typed into a field reached the host, every key typed after did, nothing
// else moved the parameter, and a withdrawn window's page was heard going and coming back.
#include "tools/testhost/editor/EditorChecks.h"
#include "tools/testhost/editor/EditorLog.h"
#include "tools/testhost/editor/OffScreen.h"
#include "tools/testhost/editor/ScreenCapture.h"
#include "tools/testhost/editor/XServer.h"
#include "tools/testhost/HostX.h"

#include <cmath>
#include <iostream>

namespace testhost
{
namespace
{
// Clicks and types `clicks` as the file's head says. True when all it checks held.
bool typeIntoKnob (HostedPlugin& host, juce::Component& editor, EditorWindow& window, const juce::File& log,
                   const juce::String& clicks)
{
    juce::AudioProcessorParameter* decay = nullptr;
    for (auto* parameter : host.instance().getParameters())
        if (parameter->getName (64) == "Decay")
            decay = parameter;
    if (decay == nullptr)
        throw Failure ("the plug-in has no Decay parameter");
    // Where the page at its default size has the knob's centre, its open field, nothing at all, the
    // header's save button, its menu's "SAVE AS" and the save-as dialog's name field.
    const auto onScreen = [&editor] (juce::Point<int> point)
    {
        const auto physical =
            juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.localPointToGlobal (point));
        return juce::StringArray{juce::String (physical.x), juce::String (physical.y)};
    };
    const auto knob = onScreen ({360, 133}), field = onScreen ({365, 183}), empty = onScreen ({85, 180}),
               save = onScreen ({299, 17}), saveAs = onScreen ({335, 67}), name = onScreen ({580, 156});
    const auto ownWindow = window.nativeWindow();
    const auto pumpWhile = [] (auto condition, int limitMs)
    {
        for (int waited = 0; condition() && waited < limitMs; waited += 20)
            HostedPlugin::pumpMessages (20);
    };
    // The page has asked for the state; until it has drawn itself the web view may not handle a click
    // for seconds (a loaded machine), which is no question of the keyboard's.
    waitForStillScreen (editor, 20000);
    bool allArrived = true;
    // One key for the host once the keyboard has come back to it (a while, on a loaded machine), and a
    // while more for anything in the page that would take it away again. The key itself may take seconds
    // to reach the host on a machine loaded many times over.
    const auto keyForHost = [&] (const char* after, const juce::String& before)
    {
        pumpWhile ([&] { return !keyboardIsWithKeyWindowOf (ownWindow); }, 10000);
        HostedPlugin::pumpMessages (1000);
        window.keysReached = 0;
        const auto ran = xdotool ({"key", "x"});
        pumpWhile ([&] { return window.keysReached == 0; }, 10000);
        HostedPlugin::pumpMessages (200);
        const auto now = decay->getCurrentValueAsText();
        std::cout << "AFTER " << after << " HOST KEYS " << window.keysReached << " GOT " << now << " WAS "
                  << before << std::endl;
        allArrived = ran && window.keysReached == 1 && now == before && allArrived;
    };
    // The page handles a press in its own time (a loaded machine holds it up): until then the window
    // manager's focus on the press leaves the keyboard with this host. Once the keyboard has left this
    // host's windows, a while more for the page (the keyboard may not have come to this host yet when
    // first asked).
    const auto pageTakesKeyboard = [&]
    {
        pumpWhile ([&] { return keyboardIsWithClientOf (ownWindow); }, 10000);
        HostedPlugin::pumpMessages (1000);
    };
    // A click inside what the page has open: the window manager gives this host the keyboard for it (its
    // answer comes through this process's own loop), and the page is to take it back.
    const auto clickInside = [&] (const juce::StringArray& at)
    {
        const auto ran = xdotool ({"mousemove", at[0], at[1], "click", "1"});
        pumpWhile ([&] { return !keyboardIsWithClientOf (ownWindow); }, 3000);
        pageTakesKeyboard();
        return ran;
    };
    // To another client's window and back to this host's, as a user does with the window manager.
    const auto awayAndBack = [&]
    {
        const OtherClientsWindow other;
        const auto top = window.nativeWindow();
        const auto ran = other.id() != 0 && top != 0 &&
                         xdotool ({"windowactivate", "--sync", juce::String (other.id())}) &&
                         xdotool ({"windowactivate", "--sync", juce::String (top)});
        pageTakesKeyboard();
        return ran;
    };
    int typed = 0;
    for (const auto click : clicks)
    {
        const auto before = decay->getCurrentValueAsText();
        if (click == 'L' || click == 'K')
        {
            const auto& at = click == 'L' ? empty : knob;
            allArrived = xdotool ({"mousemove", at[0], at[1], "click", "1"}) && allArrived;
            keyForHost (click == 'L' ? "EMPTY SPOT" : "KNOB", before);
            continue;
        }
        window.keysReached = 0;
        if (click == 'S')
        {
            const auto newName = "Hall " + juce::String (++typed);
            auto ran = xdotool ({"mousemove", save[0], save[1]}) &&
                       xdotool ({"mousemove", saveAs[0], saveAs[1], "click", "1"});
            pageTakesKeyboard();
            ran = ran && clickInside (name) && xdotool ({"key", "ctrl+a"}) &&
                  xdotool ({"type", "--delay", "40", newName}) && xdotool ({"key", "Return"});
            // The program's file, in the plug-in's data folder under this process's HOME.
            const auto saved = [&]
            {
                const auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
                const auto found = home.findChildFiles (juce::File::findFiles, true, newName + ".zkp");
                return found.size() == 1 ? found[0].getFileName() : juce::String ("NOTHING");
            };
            pumpWhile ([&] { return ran && saved() == "NOTHING"; }, 10000);
            std::cout << "SAVED AS TYPED " << newName << " GOT " << saved() << " HOST KEYS "
                      << window.keysReached << std::endl;
            allArrived = ran && saved() == newName + ".zkp" && window.keysReached == 0 && allArrived;
            keyForHost ("SAVED AS", before);
            continue;
        }
        const auto value = 12 + (17 * ++typed) % 80;
        // The page as it is with the pointer on the knob and no field open: "W" compares the page shown again
        // with it.
        Screen closed;
        if (click == 'W')
        {
            xdotool ({"mousemove", knob[0], knob[1]});
            closed = waitForStillScreen (editor, 20000);
        }
        auto ran = xdotool ({"mousemove", knob[0], knob[1], "click", "3"});
        pageTakesKeyboard();
        if (click == 'A' || click == 'B')
            ran = awayAndBack() && ran;
        // The click puts the caret in the field's text: the new value replaces it all.
        if (click == 'C' || click == 'B')
            ran = clickInside (field) && xdotool ({"key", "ctrl+a"}) && ran;
        if (click == 'W')
        {
            ran = ran && xdotool ({"type", "--delay", "40", juce::String (value)});
            bool went = false;
            {
                const OffScreen off (window, "withdraw");
                went = waitUntilSeen (log, false);
            }
            const bool back = waitUntilSeen (log, true);
            // Drawn again before anything is typed: as a user sees it.
            const auto again = waitForStillScreen (editor, 20000);
            const auto now = decay->getCurrentValueAsText();
            const auto left = pixelsDiffering (again, closed);
            std::cout << "WITHDRAWN TYPED " << value << " GOT " << now << " WAS " << before << " HOST KEYS "
                      << window.keysReached << " SEEN " << (went ? 0 : 1) << " " << (back ? 1 : 0) << " LEFT "
                      << left << std::endl;
            allArrived = ran && went && back && now == before && window.keysReached == 0 && allArrived;
            // The user comes back to the window: a window manager gives a window shown again the keyboard,
            // or not (openbox, loaded, sometimes does not); activated, it has it.
            const auto top = window.nativeWindow();
            allArrived = top != 0 && xdotool ({"windowactivate", "--sync", juce::String (top)}) && allArrived;
            keyForHost ("WITHDRAWN", before);
            continue;
        }
        const auto ending = click == 'E' ? "Escape" : "Return";
        ran = ran && xdotool ({"type", "--delay", "40", juce::String (value)}) && xdotool ({"key", ending});
        if (click != 'E')
        {
            // The page sends the value through the bridge; on a loaded machine that takes a while.
            const auto arrived = [&]
            { return std::abs (decay->getCurrentValueAsText().getDoubleValue() - value) < 0.05; };
            pumpWhile ([&] { return ran && !arrived(); }, 10000);
            const auto* const how = click == 'C'   ? "CLICKED IN "
                                    : click == 'A' ? "AWAY AND BACK "
                                    : click == 'B' ? "AWAY BACK CLICKED IN "
                                                   : "";
            std::cout << how << "TYPED " << value << " GOT " << decay->getCurrentValueAsText()
                      << " HOST KEYS " << window.keysReached << std::endl;
            allArrived = ran && arrived() && window.keysReached == 0 && allArrived;
            keyForHost ("RETURN", decay->getCurrentValueAsText());
            continue;
        }
        // Nothing comes of an Escape: the page is given as long as a Return's value takes to arrive.
        HostedPlugin::pumpMessages (1000);
        const auto now = decay->getCurrentValueAsText();
        std::cout << "ESCAPED " << value << " GOT " << now << " WAS " << before << " HOST KEYS "
                  << window.keysReached << std::endl;
        allArrived = ran && now == before && window.keysReached == 0 && allArrived;
        keyForHost ("ESCAPE", before);
    }
    return allArrived;
}

class KeyboardCheck : public EditorCheck
{
public:
    std::vector<EditorFlag> flags() override
    {
        return {{"--clicks", "SEQUENCE",
                 [this] (const juce::String& v)
                 {
                     if (v.isEmpty() || !v.containsOnly ("RCABEWSLK"))
                         throw Failure ("--clicks takes a sequence of R, C, A, B, E, W, S, L and K: " +
                                        v.toStdString());
                     clicks = v;
                 }}};
    }

    bool pageWaited (Opening& opening, bool loaded) override
    {
        return !(loaded && opening.last && clicks.isNotEmpty()) ||
               typeIntoKnob (*opening.session.host, opening.editor, opening.window, opening.session.log, clicks);
    }

private:
    juce::String clicks;
};
} // namespace

std::unique_ptr<EditorCheck> makeKeyboardCheck()
{
    return std::make_unique<KeyboardCheck>();
}

} // namespace testhost
