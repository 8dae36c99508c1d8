#pragma once

// The control voices: six children that carry one virtual source's direction and width each.
//
// Threads: as ChildPatcher.

#include "patch/ChildPatcher.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/ListObjects.h"

#include <array>

namespace RNBO
{

// "p_obj-226": one of the six control voices (no signals).
class ControlVoice : public ChildPatcher
{
public:
    // "modulo" (RNBOSubpatcher_695): the voice's direction wrap, with two children that carry the voice.
    class Modulo : public TimedObject
    {
    public:
        using TimedObject::TimedObject;
        int voice = 0;
        std::array<int, 2> childVoice{};
        double low = 0.0, high = 0.0; // the stored range of the clamp before it
        double input = 0.0;
    };
    explicit ControlVoice (const char* name) : ChildPatcher (name, {0, 0, 0})
    {
        keptList.reserve (typicalLength);
    }

    // The four places that carry the voice number k (1 to 6).
    void setVoiceNumber (int k) noexcept
    {
        voiceNumber = k;
        modulo.voice = k;
        modulo.childVoice = {k, k};
    }
    // Object set-up: three number boxes float, two values 0.
    void setupObjects() noexcept override
    {
        for (auto& box : numberBoxes)
            box.setFormat (NumberBox::floatFormat);
        number59 = number60 = 0.0;
    }
    // Re-times the voice and its modulo, then schedules the voice's start-up event at its current time.
    void startUp (MillisecondTime now) override
    {
        syncTime (now);
        modulo.syncTime (now);
        if (auto* engine = getEngine())
            engine->scheduleClockEvent (this, startupBangEventId, getCurrentTime());
    }

    // List inlet of the joined twelve-value list; the voice keeps a copy.
    void receiveList (const list& values) { keptList = values; } // The voice's routes come with the voices.
    // The Width box: limited to 0 to 200, truncated unless float format.
    void number_obj_147_setValue (double v) noexcept
    {
        numberBoxes[0].setRange (0.0, 200.0);
        width = numberBoxes[0].setValue (v);
    }
    // Elevation path: the offset added, the modulo re-timed, clamped to the modulo's stored range.
    void sendClampedToModulo (double x) noexcept
    {
        elevationInput = x;
        double v = x + elevationOffset[0];
        modulo.syncTime (getCurrentTime());
        if (modulo.low < modulo.high)
            v = v < modulo.low ? modulo.low : (v > modulo.high ? modulo.high : v);
        modulo.input = v;
    }
    // Azimuth path: the offset added, the sum kept, the modulo re-timed and given the sum.
    void sendOffsetToModulo (double x) noexcept
    {
        azimuthInput = x;
        azimuthSum = x + azimuthOffset[0];
        modulo.syncTime (getCurrentTime());
        modulo.input = azimuthSum;
    }

    int voiceNumber = 0;
    std::array<NumberBox, 3> numberBoxes;
    double number59 = 0.0, number60 = 0.0;
    double widthMember = 0.0;
    double width = 0.0;
    std::array<double, 2> elevationOffset{};
    std::array<double, 2> azimuthOffset{};
    double elevationInput = 0.0;
    double azimuthInput = 0.0;
    double azimuthSum = 0.0;
    list keptList;
    Modulo modulo{*this};

protected:
    void initializeMembers() override
    {
        voiceNumber = 0;
        numberBoxes.fill (NumberBox{});
        number59 = number60 = widthMember = width = elevationInput = azimuthInput = azimuthSum = 0.0;
        elevationOffset = azimuthOffset = {};
        keptList.clear();
    }
    // The voice's start-up action comes with the voices.
};

} // namespace RNBO
