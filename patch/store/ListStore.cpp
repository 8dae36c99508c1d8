/*
 * Implements a list store. The constructor derives each box's path and hashed id, and setupObjects
 * loads the constant lists from the generated tables. A listin message, or a selection value, then
 * either replaces a box or sends it. Every send goes through sendListout, which re-times the
 * parent to this store before the outlet receives the list. selectBox first brings the store to
 * the time the parent gives its children.
 */
#include "patch/store/ListStore.h"
#include "patch/objects/MessageTags.h"

namespace RNBO
{

namespace
{
constexpr MessageTag listoutTag = tagHash ("listout");
} // namespace

// The base gets an empty name because storePath is constructed after it. The name is then set from
// the member.
ListStore::ListStore (std::string_view path) : StoreChild (""), storePath (path)
{
    setPatchName (storePath.c_str());
    for (std::size_t k = 0; k < listStoreBoxCount; ++k)
    {
        // For path "STORE/s[4]", box 0 gets "STORE/s[4]/message_obj-38". Its hash is the object id
        // that boxFor and ownName match.
        boxPaths[k] = storePath + "/" + listStoreBoxNames[k];
        boxIds[k] = tagHash (boxPaths[k]);
    }
}

void ListStore::connect (TimedPatcher* parentPatcher, ListReceiver* outletReceiver) noexcept
{
    parent = parentPatcher;
    outlet = outletReceiver;
}

void ListStore::setupObjects()
{
    // A null table means no set-up for this path: every values list stays empty, so all six boxes
    // are cleared.
    const auto* table = findStoreTable (storePath);
    for (std::size_t k = 0; k < listStoreBoxCount; ++k)
    {
        list values;
        if (table != nullptr)
            for (const double v : table->boxes[k].span())
                values.push (v);
        boxes[k].setUp (values);
    }
}

void ListStore::selectBox (double value)
{
    if (parent != nullptr)
        syncTime (parent->timeForChildren());
    for (std::size_t k = 0; k < listStoreBoxCount; ++k)
    {
        // Only the exact values 0 to 5 match. Values such as 2.5 or -1 fall through and send
        // nothing.
        if (value == static_cast<double> (k))
        {
            // A null from bang sends nothing. The loop returns either way, since only one k can
            // match.
            if (const auto* values = boxes[k].bang())
                sendListout (*values);
            return;
        }
    }
}

int ListStore::boxFor (MessageTag tag, MessageTag objectId) const noexcept
{
    // Only the listin tag addresses a box; objectId then picks one of the six by its hashed path.
    if (tag != tags::listin)
        return -1;
    for (std::size_t k = 0; k < listStoreBoxCount; ++k)
        if (boxIds[k] == objectId)
            return static_cast<int> (k);
    return -1;
}

void ListStore::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value)
{
    if (const int k = boxFor (tag, objectId); k >= 0)
        boxes[static_cast<std::size_t> (k)].set (value);
}

void ListStore::handleList (MessageTag tag, MessageTag objectId, const list& values)
{
    if (const int k = boxFor (tag, objectId); k >= 0)
        boxes[static_cast<std::size_t> (k)].set (values);
}

void ListStore::handleBang (MessageTag tag, MessageTag objectId)
{
    if (const int k = boxFor (tag, objectId); k >= 0)
        if (const auto* values = boxes[static_cast<std::size_t> (k)].bang())
            sendListout (*values);
}

const char* ListStore::ownName (MessageTag tag)
{
    if (tag == tags::listin)
        return "listin";
    if (tag == listoutTag)
        return "listout";
    for (std::size_t k = 0; k < listStoreBoxCount; ++k)
        if (tag == boxIds[k])
            return boxPaths[k].c_str();
    return nullptr;
}

void ListStore::sendListout (const list& values)
{
    // The parent is synced to this store's time before delivery, so receivers that re-time from
    // the parent find it current.
    if (parent != nullptr)
        parent->syncTime (getCurrentTime());
    if (outlet != nullptr)
        outlet->receiveList (values);
}

} // namespace RNBO
