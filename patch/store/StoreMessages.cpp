// STORE's message handling: its own boxes answer "valin", "format", "listin" and "startupbang"; every
// message is then passed on to the stores inside, which answer their own boxes.

#include "patch/store/Store.h"
#include "patch/objects/MessageTags.h"

namespace RNBO
{

namespace
{
// The system names this file uses more than once.
constexpr const char* limiterBoxName = "STORE/message_obj-207";
constexpr const char* gainBoxName = "STORE/message_obj-5";
constexpr const char* limiterLoadName = "STORE/loadbang_obj-208";
constexpr const char* gainLoadName = "STORE/loadbang_obj-34";
// The hashes are constants, so the bang and message-box lookups below compare plain integers with
// the incoming object id.
constexpr MessageTag limiterBoxId = tagHash (limiterBoxName);
constexpr MessageTag gainBoxId = tagHash (gainBoxName);
constexpr MessageTag limiterLoadId = tagHash (limiterLoadName);
constexpr MessageTag gainLoadId = tagHash (gainLoadName);

// The names STORE answers itself besides its number boxes; any other hash is asked of the children.
constexpr std::array<const char*, 11> ownNames{
    "setup",
    "valin",
    "format",
    "listin",
    "listout",
    "valout",
    "startupbang",
    gainBoxName,
    limiterBoxName,
    gainLoadName,
    limiterLoadName,
};
} // namespace

// The end events of the ramps only move the time, which ChildPatcher has already done.
void SettingsStore::onClock (ClockId id, bool, ParameterValue)
{
    // Each start-up event sends its message box once, through the sender that re-times the top
    // patcher and OUT; other ids do nothing here.
    if (limiterStartup.matches (id))
        sendLimiterSettings();
    else if (gainStartup.matches (id))
        sendFixedGain();
}

void SettingsStore::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value)
{
    // A valin on a box with a setter runs that setter's whole chain: number_obj-96, for example,
    // goes on through both multipliers to the depth ramp. number_obj-98 has no setter and only
    // stores. Ids outside the table are ignored.
    if (tag == tags::valin)
    {
        if (const auto* entry = findNumberBoxEntry (objectId))
        {
            if (entry->setValue != nullptr)
                (this->*(entry->setValue)) (value);
            else
                (this->*(entry->box)).setValue (value);
        }
    }
    else if (tag == tags::format)
    {
        // Format reaches all seven boxes, the store-only one included; other ids are ignored.
        if (auto* box = findNumberBox (objectId))
            box->setFormat (value);
    }
    else if (tag == tags::listin)
    {
        // Only the two message boxes take a number or list on listin; number-box ids find nothing
        // here and are ignored.
        if (auto* box = findMessageBox (objectId))
            box->set (value);
    }
}

void SettingsStore::handleList (MessageTag tag, MessageTag objectId, const list& values)
{
    if (tag == tags::listin)
        if (auto* box = findMessageBox (objectId))
            box->set (values);
}

void SettingsStore::handleBang (MessageTag tag, MessageTag objectId)
{
    // A listin bang at a message box and a startupbang at its loadbang send the same contents, so
    // either can resend them; the send stops if the box's bang yields nothing or OUT is missing.
    if ((tag == tags::listin && objectId == limiterBoxId) ||
        (tag == tags::startupbang && objectId == limiterLoadId))
        sendLimiterSettings();
    else if ((tag == tags::listin && objectId == gainBoxId) ||
             (tag == tags::startupbang && objectId == gainLoadId))
        sendFixedGain();
}

const char* SettingsStore::ownName (MessageTag tag)
{
    // Each name is hashed on every call and scanned before the seven number boxes; nullptr tells
    // the caller that STORE does not own this tag.
    for (const char* name : ownNames)
        if (tagHash (name) == tag)
            return name;
    if (const auto* entry = findNumberBoxEntry (tag))
        return entry->name;
    return nullptr;
}

const std::array<SettingsStore::NumberBoxEntry, 7>& SettingsStore::numberBoxTable() noexcept
{
    using S = SettingsStore;
    // One static table serves every instance; each member pointer is applied to this at lookup, so
    // the boxes stay per instance.
    static constexpr std::array<NumberBoxEntry, 7> table{{
        {"STORE/number_obj-96", &S::modChainBox, &S::setModChain},
        {"STORE/number_obj-67", &S::modDepthBox, &S::setModDepth},
        {"STORE/number_obj-19", &S::combFactorBox, &S::setCombDelayFactor},
        {"STORE/number_obj-24", &S::cutoffBox, &S::setDampingCutoff},
        {"STORE/number_obj-78", &S::room2GainBox, &S::setRoom2StyleGain},
        {"STORE/number_obj-80", &S::outputGainBox, &S::setOutputStyleGain},
        {"STORE/number_obj-98", &S::modRangeLowBox, nullptr},
    }};
    return table;
}

const SettingsStore::NumberBoxEntry* SettingsStore::findNumberBoxEntry (MessageTag objectId) const noexcept
{
    // Linear search; the first entry whose hash matches wins.
    for (const auto& entry : numberBoxTable())
        if (entry.id == objectId)
            return &entry;
    return nullptr;
}

NumberBox* SettingsStore::findNumberBox (MessageTag objectId) noexcept
{
    const auto* entry = findNumberBoxEntry (objectId);
    return entry != nullptr ? &(this->*(entry->box)) : nullptr;
}

const NumberBox& SettingsStore::numberBox (MessageTag objectId) const noexcept
{
    // An unknown id yields a shared default box rather than null, so callers can read it without
    // checking.
    static const NumberBox none;
    const auto* entry = findNumberBoxEntry (objectId);
    return entry != nullptr ? this->*(entry->box) : none;
}

MessageBox* SettingsStore::findMessageBox (MessageTag objectId) noexcept
{
    // Only these two ids name message boxes; any other yields null.
    if (objectId == limiterBoxId)
        return &limiterSettings;
    if (objectId == gainBoxId)
        return &fixedGain;
    return nullptr;
}

const list& SettingsStore::messageBoxList (MessageTag objectId) const noexcept
{
    // As with numberBox, an unknown id yields a shared empty list.
    static const list none;
    if (objectId == limiterBoxId)
        return limiterSettings.contents();
    if (objectId == gainBoxId)
        return fixedGain.contents();
    return none;
}

} // namespace RNBO
