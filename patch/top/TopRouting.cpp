// The top patcher's list routing: the selections that make the list stores send, the equaliser lists
// and the Style sender into STORE. Every write re-times the object it writes into to the writer's time
// first.

#include "patch/top/rnbomatic.h"

#include <cmath>

namespace RNBO
{

void rnbomatic<EXTERNALENGINE>::selectSphereLists (double x)
{
    sphereSelected = x;
    selectStoreSphereLists (x);
    positions.selectSphere (x);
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
