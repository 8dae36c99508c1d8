// The top patcher's messages: names, "valin", "format", "listin", "version" and "startupbang" on its own
// objects, then the same message to every child (only the object whose path hashes to the id acts).

#include "patch/top/rnbomatic.h"
#include "patch/PatchSupport.h"
#include "patch/objects/MessageTags.h"

#include "patch/top/TopPatcherDetail.h"

#include <cmath>
#include <limits>

namespace RNBO
{

using namespace topdetail;

namespace
{
// The system names this file uses more than once.
constexpr const char* bypassToggleName = "toggle_obj-212";
constexpr const char* bypassTimeBoxName = "message_obj-211";
constexpr const char* spareListBoxName = "message_obj-89";
constexpr MessageTag versionTag = tagHash ("version");
// Tags are hashed at compile time, so the handlers compare ids without hashing names for each
// message.
constexpr MessageTag bypassToggleId = tagHash (bypassToggleName);
constexpr MessageTag bypassTimeBoxId = tagHash (bypassTimeBoxName);
constexpr MessageTag spareListBoxId = tagHash (spareListBoxName);

// ownName searches these first, then the start-up objects, then the number boxes.
constexpr std::array<const char*, 15> ownNames{
    "setup",          "valin",          "format",         "listin",          "listout",
    "valout",         "peak",           "version",        "startupbang",     bypassTimeBoxName,
    spareListBoxName, bypassToggleName, "meter~_obj-245", startupBangName, "drydelay"};

} // namespace

const char* rnbomatic<EXTERNALENGINE>::ownName (MessageTag tag) noexcept
{
    for (const char* n : ownNames)
        if (tagHash (n) == tag)
            return n;
    // The first match wins, so a name found in an earlier table is returned before any later one.
    if (const auto k = findStartupByName (tag); k < startupCount)
        return startupObjects()[k].name;
    for (const auto& spec : boxTable())
        if (tagHash (spec.name) == tag)
            return spec.name;
    // nullptr tells tagToName to ask the children.
    return nullptr;
}

const char* rnbomatic<EXTERNALENGINE>::tagToName (MessageTag tag)
{
    // Tag 0 always maps to the empty string.
    if (tag == 0)
        return "";
    if (const char* own = ownName (tag))
        return own;
    // The six voices know the same names: only the first is asked.
    for (ChildPatcher* child : children)
    {
        // Voices after the first are skipped. The other children are asked in ChildList order, and
        // the first non-empty name wins.
        if (child != &positions.voices[0] && dynamic_cast<ControlVoiceChild*> (child))
            continue;
        if (const char* name = child->tagToName (tag); name != nullptr && *name != '\0')
            return name;
    }
    // An unknown tag yields the empty string, not nullptr.
    return "";
}

int rnbomatic<EXTERNALENGINE>::findBox (MessageTag objectId) noexcept
{
    for (const auto& spec : boxTable())
        if (tagHash (spec.name) == objectId)
            return spec.box;
    // -1 means the id names no number box.
    return -1;
}

MessageBox* rnbomatic<EXTERNALENGINE>::findMessageBox (MessageTag objectId) noexcept
{
    if (objectId == bypassTimeBoxId)
        return &bypassTimeBox;
    if (objectId == spareListBoxId)
        return &spareListBox;
    // Only the bypass time box and the spare list box take listin.
    return nullptr;
}

int rnbomatic<EXTERNALENGINE>::numberBoxFormat (std::string_view patchName) const noexcept
{
    for (const auto& spec : boxTable())
        if (patchName == spec.name)
            return boxes[spec.box].format();
    // -1 for a name that is no number box.
    return -1;
}

const list& rnbomatic<EXTERNALENGINE>::messageBoxList (std::string_view patchName) const noexcept
{
    // Any name other than the spare list box's reads the bypass time box.
    return patchName == spareListBoxName ? spareListBox.contents() : bypassTimeBox.contents();
}

void rnbomatic<EXTERNALENGINE>::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                                 ParameterValue value)
{
    // Time is synced before any handling. Every child then gets the same message, whatever the top
    // patcher did with it, so an id that matches one of the top patcher's objects still reaches
    // the children.
    syncTime (time);
    if (tag == tags::valin)
    {
        if (objectId == bypassToggleId)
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
        // A number sets only the left term and the right keeps its last value, 1 by default, so
        // version 2 sends 3.
        versionLeft = value;
        sendVersionSum (versionLeft + versionRight);
    }
    else if (tag == dryDelayTag)
    {
        dryDelay.setDelay (value);
    }
    for (ChildPatcher* child : children)
        child->onNumberMessage (tag, objectId, time, value);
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
        // A list of two or more replaces both terms, so [2, 5] sends 7. A single-element list
        // keeps the right term, and an empty list sets the left term to 0.
        if (l.size() >= 2)
            versionRight = l[1];
        versionLeft = l.empty() ? 0.0 : l[0];
        sendVersionSum (versionLeft + versionRight);
    }
    for (ChildPatcher* child : children)
        child->onListMessage (tag, objectId, time, l);
}

void rnbomatic<EXTERNALENGINE>::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    syncTime (time);
    if (tag == tags::listin && objectId == bypassTimeBoxId)
    {
        // A bang on the bypass time box applies its first element as the bypass ramp time; an
        // empty box changes nothing.
        if (!bypassTimeBox.contents().empty())
            bypassRamp.setRampTime (bypassTimeBox.contents()[0]);
    }
    else if (tag == versionTag)
        sendVersionSum (versionLeft + versionRight);
    else if (tag == tags::startupbang)
    {
        // startupbang names the object by its id; an id that matches no start-up object is
        // ignored.
        if (const auto k = findStartupByName (objectId); k < startupCount)
            startupMessage (k);
    }
    for (ChildPatcher* child : children)
        child->onBangMessage (tag, objectId, time);
}

void rnbomatic<EXTERNALENGINE>::toggleInput (double v)
{
    // The ramp time is read from the box before the toggled value starts the ramp, so a new time
    // already applies to this change.
    const double toggled = bypassToggle.setValue (v);
    if (!bypassTimeBox.contents().empty())
        bypassRamp.setRampTime (bypassTimeBox.contents()[0]);
    bypassRamp.setSegments (Single{toggled}.span(), clock);
}

void rnbomatic<EXTERNALENGINE>::boxInput (Box b, double v)
{
    // toBox sets the box, and its returned value is what the box's action receives.
    boxTable()[b].action (*this, toBox (b, v));
}

const std::array<rnbomatic<EXTERNALENGINE>::BoxSpec, rnbomatic<EXTERNALENGINE>::boxCount>&
rnbomatic<EXTERNALENGINE>::boxTable() noexcept
{
    using Top = rnbomatic;
    constexpr int f = NumberBox::floatFormat;
    constexpr double inf = std::numeric_limits<double>::infinity();
    static constexpr auto keep = [] (Top&, double) {};
    // Each tone box writes its slot in the four-element tone list and resends the whole list.
    static constexpr auto toneAt = [] (Top& t, Index e, double x)
    {
        t.tone[e] = x;
        t.sendToneList();
    };
    static constexpr std::array<BoxSpec, boxCount> table{{
        {elevationBox, "number_obj-5", f, -90.0, 90.0, [] (Top& t, double x) { t.positions.setElevation (x); }},
        {azimuthBox, "number_obj-6", f, -180.0, 180.0, [] (Top& t, double x) { t.positions.setAzimuth (x); }},
        {amountBox, "number_obj-13", f, -inf, inf,
         [] (Top& t, double x) { t.mixRamp.setSegments (Single{x}.span(), t.clock); }},
        {sphereBox, "number_obj-18", 0, -inf, inf, [] (Top& t, double x) { t.selectSphereLists (x); }},
        {room1GateBox, "number_obj-19", f, -inf, inf, [] (Top& t, double x) { t.room1Gate = x; }},
        {amountPercentBox, "number_obj-22", f, 0.0, 100.0,
         [] (Top& t, double x) { t.boxInput (amountBox, t.amountDivider.left (x)); }},
        {decayBox, "number_obj-26", f, -inf, inf,
         [] (Top& t, double x) { t.decayRamp.setSegments (Single{x}.span(), t.clock); }},
        {sizeBox, "number_obj-30", f, -inf, inf, [] (Top& t, double x) { t.sizeSmoother.setTarget (x); }},
        {room2GateBox, "number_obj-32", f, -inf, inf, [] (Top& t, double x) { t.room2Gate = x; }},
        {styleRangeBox, "number_obj-34", 0, -inf, inf, [] (Top& t, double x) { t.selectTLists (x); }},
        {crosstalkBox, "number_obj-56", f, -inf, inf,
         [] (Top& t, double x)
         {
             const double now = t.getCurrentTime();
             for (DelayUnit* unit : std::initializer_list<DelayUnit*>{&t.delayUnitA, &t.delayUnitB, &t.delayUnitC})
             {
                 unit->syncTime (now);
                 // Any nonzero value turns crosstalk on as 1; 0 turns it off.
                 unit->setCrosstalkToggle (x != 0.0 ? 1.0 : 0.0);
             }
         }},
        {styleBox, "number_obj-66", f, -inf, inf, [] (Top& t, double x) { t.sendStyleToStore (x); }},
        {sphereLiteValueBox, "number_obj-70", 0, -inf, inf, keep},
        {smoothingDownBox, "number_obj-72", f, -inf, inf, keep},
        {smoothingUpBox, "number_obj-74", f, -inf, inf, keep},
        {sphereLiteBox, "number_obj-85", 0, -inf, inf,
         [] (Top& t, double x)
         {
             // Sphere Lite reaches the sphere box only at gate 2; at the default gate 0 neither
             // edition passes.
             if (t.sphereGate == 2)
                 t.boxInput (sphereBox, x);
         }},
        {modBox, "number_obj-127", f, -inf, inf,
         [] (Top& t, double x) { t.store.setModFactor (x, t.getCurrentTime()); }},
        {lowCutBox, "number_obj-136", f, -inf, inf, [] (Top& t, double x) { toneAt (t, 0, x); }},
        {highCutBox, "number_obj-137", f, -inf, inf, [] (Top& t, double x) { toneAt (t, 1, x); }},
        {midFreqBox, "number_obj-143", f, -inf, inf, [] (Top& t, double x) { toneAt (t, 2, x); }},
        {midGainBox, "number_obj-144", f, -inf, inf, [] (Top& t, double x) { toneAt (t, 3, x); }},
        {volumeBox, "number_obj-148", f, -inf, inf,
         [] (Top& t, double x)
         {
             t.out.syncTime (t.getCurrentTime());
             // The box holds decibels and the output takes the gain, so 0 dB gives 1.
             t.out.setVolumeGain (dbToGain (x));
         }},
        {binauralBypassBox, "number_obj-153", f, -inf, inf,
         [] (Top& t, double x)
         {
             t.zubBypass.syncTime (t.getCurrentTime());
             // The choice is one above the box value: 0 gives choice 1, and 1 gives choice 2.
             t.zubBypass.setChoice (x + 1.0);
         }},
        {contourBox, "number_obj-166", 0, -inf, inf, [] (Top& t, double x) { t.selectContourLists (x); }},
        {room1to2Box, "number_obj-175", f, -inf, inf,
         [] (Top& t, double x)
         {
             t.reverbCore.syncTime (t.getCurrentTime());
             for (auto* network : {&t.reverbCore.crossFeedL, &t.reverbCore.crossFeedR})
             {
                 network->syncTime (t.reverbCore.getCurrentTime());
                 // Both cross-feed networks fill every gain with the same value.
                 network->gains.fill (x);
             }
         }},
        {predelayBox, "number_obj-176", f, -inf, inf, [] (Top& t, double x) { t.sendPredelayToRamp (x); }},
        {contourFadeBox, "number_obj-219", f, -inf, inf,
         [] (Top& t, double x)
         {
             t.out.syncTime (t.getCurrentTime());
             t.out.EXT.syncTime (t.out.getCurrentTime());
             // The contour is stored and also scheduled as a ramp target.
             t.out.EXT.contour = x;
             t.out.EXT.scheduleRamp (Single{x}.span());
         }},
        {sizeLimitBox, "number_obj-223", f, -inf, inf,
         [] (Top& t, double x) { t.sizeLimitSmoother.setTarget (x); }},
        {widthBox, "number_obj-230", f, 0.0, 200.0, [] (Top& t, double x) { t.positions.setWidth (x); }},
        {sphereStdBox, "number_obj-264", 0, -inf, inf,
         [] (Top& t, double x)
         {
             // Sphere Std passes only at gate 1.
             if (t.sphereGate == 1)
                 t.boxInput (sphereBox, x);
         }},
        {spareBox, "number_obj-266", 0, -inf, inf, keep},
    }};
    // Checked at compile time: each entry sits at its Box index, so boxTable()[b] needs no search.
    static_assert (
        []
        {
            for (std::size_t b = 0; b < table.size(); ++b)
                if (table[b].box != static_cast<Box> (b))
                    return false;
            return true;
        }(),
        "the box table must follow the order of Box");
    return table;
}

} // namespace RNBO
