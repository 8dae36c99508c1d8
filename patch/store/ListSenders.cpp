/*
 * Implements the outlet senders declared in ListSenders.h: each one picks elements of a store's
 * list by position and writes them into a scale, number box, exponent or pre-diffuser, or forwards
 * the list. Where a sender re-times, it works outward from STORE, and each patcher is synced to
 * the current time of the one before it.
 */
#include "patch/store/ListSenders.h"

#include <cassert>

namespace RNBO
{

namespace
{
// Missing elements read as the fallback, so a short or empty list never reads past its end:
// element ({5}, 1) gives 0.
double element (const list& values, Index i, double fallback = 0.0) noexcept
{
    return i < values.size() ? values.begin()[i] : fallback;
}
} // namespace

void ScaleRangeSender::receiveList (const list& values)
{
    // Elements are applied from the highest index down. A one-element list changes only outLow,
    // and an empty list changes nothing.
    if (values.size() >= 2)
        scale.outHigh = element (values, 1);
    if (values.size() >= 1)
        scale.outLow = element (values, 0);
}

void StyleRangeSender::receiveList (const list& values)
{
    // The number box takes element 0 even from an empty list, in which case it is set to 0.
    box.setValue (element (values, 0));
    if (values.size() >= 3)
        exponent = element (values, 2);
    if (values.size() >= 2)
        scale.outHigh = element (values, 1);
    if (values.size() >= 1)
        scale.outLow = element (values, 0);
}

void RouteSelectorSender::receiveList (const list& values)
{
    // Top is synced to STORE first, then each diffuser to top, so every diffuser sees the selector
    // at the same time.
    topPatcher.syncTime (storePatcher.getCurrentTime());
    const double selector = element (values, 0);
    for (auto* diffuser : diffusers)
    {
        // Null slots are skipped, so fewer than three connected pre-diffusers is allowed.
        if (diffuser == nullptr)
            continue;
        diffuser->syncTime (topPatcher.getCurrentTime());
        diffuser->setRouteSelector (selector);
    }
}

void PreDiffuserSettingsSender::receiveList (const list& values)
{
    topPatcher.syncTime (storePatcher.getCurrentTime());
    diffuser.syncTime (topPatcher.getCurrentTime());
    // i counts 2, 1, 0, so settings go 3, 2, 1. A two-element list sets only settings 2 and 1.
    for (Index i = 3; i-- > 0;)
        if (i < values.size())
            diffuser.setSetting (static_cast<int> (i) + 1, element (values, i));
}

EqBandSender::EqBandSender (double bandKey, TimedPatcher& store, TimedPatcher& top, ListReceiver& eqBands,
                            list* storeCopy)
    : prepend ({bandKey}), storePatcher (store), topPatcher (top), bands (eqBands), keep (storeCopy)
{
    // The reserve here means later copies of up to typicalLength values need no allocation.
    if (keep != nullptr)
        keep->reserve (typicalLength);
}

void EqBandSender::receiveList (const list& values)
{
    // The copy is taken before the band key is prepended, so it holds the store's list unchanged.
    if (keep != nullptr)
        *keep = values;
    const list& joined = prepend.apply (values);
    topPatcher.syncTime (storePatcher.getCurrentTime());
    bands.receiveList (joined);
}

RetimedListSender::RetimedListSender (TimedPatcher& store, std::initializer_list<TimedPatcher*> hops,
                                      ListReceiver& destination, list* storeCopy)
    : storePatcher (store), target (destination), keep (storeCopy)
{
    // In release builds, hops past maxHops are silently dropped by the loop below.
    assert (hops.size() <= maxHops);
    if (keep != nullptr)
        keep->reserve (4 * typicalLength); // the matrix lists hold 48 values
    for (auto* hop : hops)
        if (hopCount < maxHops)
            hopList[hopCount++] = hop;
}

void RetimedListSender::receiveList (const list& values)
{
    if (keep != nullptr)
        *keep = values;
    // time starts at STORE's current time. Each hop is synced to it and then supplies its own
    // current time for the next hop.
    MillisecondTime time = storePatcher.getCurrentTime();
    for (std::size_t i = 0; i < hopCount; ++i)
    {
        hopList[i]->syncTime (time);
        time = hopList[i]->getCurrentTime();
    }
    target.receiveList (values);
}

} // namespace RNBO
