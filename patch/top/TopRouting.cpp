// The top patcher's list routing: the selections that make the list stores send, the three-part join
// and its gate to the six voices, the equaliser lists and the Style sender into STORE. Every write
// re-times the object it writes into to the writer's time first.

#include "patch/top/rnbomatic.h"

#include <cmath>

namespace RNBO
{

void rnbomatic<EXTERNALENGINE>::selectSphereLists (double x)
{
    sphereSelected = x;
    selectStoreSphereLists (x);
    // Each store sends before the next one is selected: the voices get part 1, then 1 and 2, then all.
    for (ListStore* topStore : std::initializer_list<ListStore*>{&s2, &s1, &s0})
    {
        topStore->syncTime (getCurrentTime());
        topStore->selectBox (x);
    }
}

void rnbomatic<EXTERNALENGINE>::selectStoreSphereLists (double x)
{
    for (ListStore* inner : store.sphereStores())
    {
        store.syncTime (getCurrentTime());
        inner->selectBox (x);
    }
}

void rnbomatic<EXTERNALENGINE>::selectContourLists (double x)
{
    contourSelected = x;
    store.syncTime (getCurrentTime());
    store.contourStore().selectBox (x);
    c.syncTime (getCurrentTime());
    c.selectBox (x);
}

void rnbomatic<EXTERNALENGINE>::selectTLists (double x)
{
    for (ListStore* t : store.styleRangeStores())
    {
        store.syncTime (getCurrentTime());
        t->selectBox (x);
    }
}

// Every part sends: a part that has not arrived yet counts as empty.
void rnbomatic<EXTERNALENGINE>::joinListPart (std::size_t k, const list& values)
{
    copyWithin (values, joinParts[k]);
    joined.clear();
    for (const auto& part : joinParts)
        appendWithin (part, joined);
    if (!joined.empty())
        gateListToVoices (joined);
}

void rnbomatic<EXTERNALENGINE>::receiveVoiceReport (const list& report)
{
    // Outlets match 6 down to 1; voice k fills part k of the join.
    voiceRouter.route (report,
                       [this] (int outlet, const list& rest)
                       {
                           const int part = 5 - outlet;
                           const list* all =
                               rest.empty() ? voiceJoin.bangPart (part) : voiceJoin.setPart (part, rest);
                           if (all == nullptr)
                               return;
                           positionLists[0] = *all;
                           positionLists[1] = *all;
                           zub.syncTime (getCurrentTime());
                           zub.sourcePositions.set (*all);
                       });
}

void rnbomatic<EXTERNALENGINE>::receiveVoiceMute (double voice, double state)
{
    const auto k = static_cast<long long> (std::trunc (voice));
    const bool mute = std::trunc (state) != 0.0;
    for (std::size_t v = 0; v < voices.size(); ++v)
        if (k == 0 || k == static_cast<long long> (v + 1))
            voices[v].setMuted (mute);
}

void rnbomatic<EXTERNALENGINE>::gateListToVoices (const list& values)
{
    for (auto& voice : voices)
        voice.syncTime (getCurrentTime());
    for (auto& voice : voices)
        voice.receiveList (values);
}

// Every band sees every list; only the band whose key is element 0 acts on it.
void rnbomatic<EXTERNALENGINE>::sendListToEqBands (const list& values)
{
    out.syncTime (getCurrentTime());
    for (auto& band : out.EQ.bands)
    {
        out.EQ.syncTime (out.getCurrentTime());
        band.syncTime (out.EQ.getCurrentTime());
        band.routeOutputSide (values);
        band.syncTime (out.EQ.getCurrentTime());
        band.routeInputSide (values);
    }
}

void rnbomatic<EXTERNALENGINE>::sendStyleToStore (double s)
{
    styleValue = s;
    store.receiveStyle (s, getCurrentTime());
}

} // namespace RNBO
