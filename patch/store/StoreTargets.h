#pragma once

// What STORE writes into outside itself, as STORE sees it: the top patcher (the Style gain on the damped
// signals, the equaliser sender), the output section OUT (Style gain pair, fixed gains, the limiter
// settings, the Style list of p_obj-74), and the destinations of its list stores' outlets.
//
// Threads: every call arrives on the thread on which the engine processes the patch. No locks.

#include "patch/output/OutputSection.h"
#include "patch/store/IterationObject.h"
#include "patch/store/ListSenders.h"

#include <array>

namespace RNBO
{

// The top patcher as STORE sees it.
class StoreParent : public virtual TimedPatcher
{
public:
    // The Style gain on the damped signals (its three members), linear.
    virtual void setStyleGain (double gain) = 0;
};

// A delay unit as a store's outlet sees it: re-timed, then its list inlet.
struct DelayUnitRoute
{
    TimedPatcher* unit = nullptr;
    ListReceiver* inlet = nullptr;
};

// Where STORE's stores and groupers deliver. A missing destination leaves that outlet unconnected.
struct StoreRoutes
{
    StoreParent* top = nullptr;
    StoreOutputSection* out = nullptr;
    std::array<PreDiffuserInlet*, 3> preDiffusers{}; // pre-A, pre-B, pre-C
    ListReceiver* eqBands = nullptr;                 // the top patcher's sendListToEqBands
    DelayUnitRoute delayUnit73, delayUnit65, delayUnit47;
    std::array<CellMatrix*, 3> matrices{}; // mtrx-A, mtrx-B, mtrx-C
    TimedPatcher* ext = nullptr;
    ListReceiver* extInlet = nullptr;
};

} // namespace RNBO
