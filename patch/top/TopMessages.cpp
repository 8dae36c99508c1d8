// The top patcher's messages: names, "valin", "format", "listin", "version" and "startupbang" on its own
// objects, then the same message to every child (only the object whose path hashes to the id acts).

#include "patch/top/rnbomatic.h"
#include "patch/PatchSupport.h"
#include "patch/objects/MessageTags.h"

#include "patch/top/TopPatcherDetail.h"

#include <cmath>

namespace RNBO
{

using namespace topdetail;

namespace
{
constexpr MessageTag versionTag = tagHash ("version");
constexpr MessageTag toggleId = tagHash ("toggle_obj-212");
constexpr MessageTag message211Id = tagHash ("message_obj-211");
constexpr MessageTag message89Id = tagHash ("message_obj-89");

constexpr std::array<const char*, 15> ownNames{
    "setup",          "valin",          "format",         "listin",          "listout",
    "valout",         "peak",           "version",        "startupbang",     "message_obj-211",
    "message_obj-89", "toggle_obj-212", "meter~_obj-245", "loadbang_obj-60", "drydelay"};

} // namespace

const char* rnbomatic<EXTERNALENGINE>::ownName (MessageTag tag) noexcept
{
    for (const char* n : ownNames)
        if (tagHash (n) == tag)
            return n;
    if (const auto k = findStartupByName (tag); k < startupCount)
        return startupObjects()[k].name;
    for (const char* n : boxNames)
        if (tagHash (n) == tag)
            return n;
    return nullptr;
}

const char* rnbomatic<EXTERNALENGINE>::tagToName (MessageTag tag)
{
    if (tag == 0)
        return "";
    if (const char* own = ownName (tag))
        return own;
    const char* answer = nullptr;
    // The six voices know the same names: only the first is asked.
    forEachChild (
        [&] (ChildPatcher& child)
        {
            if (answer != nullptr || (&child != &voices[0] && dynamic_cast<RNBOSubpatcher_720*> (&child)))
                return;
            if (const char* name = child.tagToName (tag); name != nullptr && *name != '\0')
                answer = name;
        });
    return answer != nullptr ? answer : "";
}

int rnbomatic<EXTERNALENGINE>::findBox (MessageTag objectId) noexcept
{
    for (std::size_t b = 0; b < boxNames.size(); ++b)
        if (tagHash (boxNames[b]) == objectId)
            return static_cast<int> (b);
    return -1;
}

MessageBox* rnbomatic<EXTERNALENGINE>::findMessageBox (MessageTag objectId) noexcept
{
    if (objectId == message211Id)
        return &message_obj_211;
    if (objectId == message89Id)
        return &message_obj_89;
    return nullptr;
}

int rnbomatic<EXTERNALENGINE>::numberBoxFormat (std::string_view patchName) const noexcept
{
    for (std::size_t b = 0; b < boxNames.size(); ++b)
        if (patchName == boxNames[b])
            return boxes[b].format();
    return -1;
}

const list& rnbomatic<EXTERNALENGINE>::messageBoxList (std::string_view patchName) const noexcept
{
    return patchName == "message_obj-89" ? message_obj_89.contents() : message_obj_211.contents();
}

void rnbomatic<EXTERNALENGINE>::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                                 ParameterValue value)
{
    syncTime (time);
    if (tag == tags::valin)
    {
        if (objectId == toggleId)
            toggleInput (value);
        else if (const int b = findBox (objectId); b >= 0)
            boxInput (static_cast<Box> (b), value);
    }
    else if (tag == tags::format)
    {
        if (const int b = findBox (objectId); b >= 0)
            boxes[static_cast<std::size_t> (b)].setFormat (value);
    }
    else if (tag == tags::listin)
    {
        if (auto* box = findMessageBox (objectId))
            box->set (value);
    }
    else if (tag == versionTag)
    {
        versionLeft = value;
        sendVersionSum (versionLeft + versionRight);
    }
    else if (tag == dryDelayTag)
    {
        dryDelay.setDelay (value);
    }
    forEachChild ([&] (ChildPatcher& child) { child.onNumberMessage (tag, objectId, time, value); });
}

void rnbomatic<EXTERNALENGINE>::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                               const list& l)
{
    syncTime (time);
    if (tag == tags::listin)
    {
        if (auto* box = findMessageBox (objectId))
            box->set (l);
    }
    else if (tag == versionTag)
    {
        if (l.size() >= 2)
            versionRight = l[1];
        versionLeft = l.empty() ? 0.0 : l[0];
        sendVersionSum (versionLeft + versionRight);
    }
    forEachChild ([&] (ChildPatcher& child) { child.onListMessage (tag, objectId, time, l); });
}

void rnbomatic<EXTERNALENGINE>::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    syncTime (time);
    if (tag == tags::listin && objectId == message211Id)
    {
        if (!message_obj_211.contents().empty())
            bypassRamp.setRampTime (message_obj_211.contents()[0]);
    }
    else if (tag == versionTag)
        sendVersionSum (versionLeft + versionRight);
    else if (tag == tags::startupbang)
    {
        if (const auto k = findStartupByName (objectId); k < startupCount)
            startupMessage (k);
    }
    forEachChild ([&] (ChildPatcher& child) { child.onBangMessage (tag, objectId, time); });
}

void rnbomatic<EXTERNALENGINE>::toggleInput (double v)
{
    const double toggled = toggle_obj_212.setValue (v);
    if (!message_obj_211.contents().empty())
        bypassRamp.setRampTime (message_obj_211.contents()[0]);
    bypassRamp.setSegments (Single{toggled}.span(), clock);
}

// What each box does with a value, after its own rule (range, then truncation unless its format is 6).
void rnbomatic<EXTERNALENGINE>::boxInput (Box b, double v)
{
    const double x = toBox (b, v);
    const double now = getCurrentTime();
    switch (b)
    {
    case box6:
        sendAzimuthToVoices (x);
        break;
    case box5:
        sendElevationToVoices (x);
        break;
    case box230:
        sendWidthToVoices (x);
        break;
    case box148:
        out.syncTime (now);
        out.setVolumeGain (dbToGain (x));
        break;
    case box136:
    case box137:
    case box143:
    case box144:
    {
        static constexpr std::array<Box, 4> toneBoxes{box136, box137, box143, box144};
        for (std::size_t e = 0; e < toneBoxes.size(); ++e)
            if (toneBoxes[e] == b)
                tone[static_cast<Index> (e)] = x;
        sendToneList();
        break;
    }
    case box22:
        boxInput (box13, amountDivider.left (x));
        break;
    case box13:
        mixRamp.setSegments (Single{x}.span(), clock);
        break;
    case box26:
        decayRamp.setSegments (Single{x}.span(), clock);
        break;
    case box176:
        sendPredelayToRamp (x);
        break;
    case box30:
        sizeSmoother.setTarget (x);
        break;
    case box223:
        sizeLimitSmoother.setTarget (x);
        break;
    case box18:
        selectSphereLists (x);
        break;
    case box264:
        if (sphereGate == 1)
            boxInput (box18, x);
        break;
    case box85:
        if (sphereGate == 2)
            boxInput (box18, x);
        break;
    case box166:
        selectContourLists (x);
        break;
    case box66:
        sendStyleToStore (x);
        break;
    case box34:
        selectTLists (x);
        break;
    case box127:
        store.setModFactor (x, now);
        break;
    case box19:
        room1Gate = x;
        break;
    case box32:
        room2Gate = x;
        break;
    case box175:
        p_obj_293.syncTime (now);
        for (auto* network : {&p_obj_293.p_obj_287, &p_obj_293.p_obj_288})
        {
            network->syncTime (p_obj_293.getCurrentTime());
            network->gains.fill (x);
        }
        break;
    case box219:
        out.syncTime (now);
        out.EXT.syncTime (out.getCurrentTime());
        out.EXT.contour = x;
        out.EXT.scheduleRamp (Single{x}.span());
        break;
    case box153:
        zubBypass.syncTime (now);
        zubBypass.setChoice (x + 1.0);
        break;
    case box56:
        for (DelayUnit* unit : std::initializer_list<DelayUnit*>{&p_obj_73, &p_obj_65, &p_obj_47})
        {
            unit->syncTime (now);
            unit->setCrosstalkToggle (x != 0.0 ? 1.0 : 0.0);
        }
        break;
    default:
        break; // number_obj-266, -70, -74, -72 only keep the value
    }
}

} // namespace RNBO
