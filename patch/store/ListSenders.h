#pragma once

// What each list store's outlet does with the list it sends: the 24 senders, in a few shapes. A store
// has already re-timed its parent when its sender runs; a sender re-times every further patcher it
// writes into, each to the time of the one before it.
//
// Threads: the thread on which the engine processes the patch. Lists of the patch's sizes pass without
// allocating (the buffers are reserved at construction).

#include "patch/core/PreDiffuser.h"
#include "patch/objects/ControlValues.h"
#include "patch/objects/ListObjects.h"
#include "patch/store/StoreChild.h"

#include <array>
#include <initializer_list>

namespace RNBO
{

// t, t[1], t[2], t[3], t[5]: element 1 is the scale object's output high, element 0 its output low.
class ScaleRangeSender : public ListReceiver
{
public:
    explicit ScaleRangeSender (ScaleObject& target) noexcept : scale (target) {}
    void receiveList (const list& values) override;

private:
    ScaleObject& scale;
};

// t[4]: element 0 into the number box (its format rule), then, from the last present element down,
// element 2 the power stage's exponent, element 1 the output high, element 0 the output low.
class StyleRangeSender : public ListReceiver
{
public:
    StyleRangeSender (NumberBox& numberBox, double& powerExponent, ScaleObject& target) noexcept
        : box (numberBox), exponent (powerExponent), scale (target)
    {
    }
    void receiveList (const list& values) override;

private:
    NumberBox& box;
    double& exponent;
    ScaleObject& scale;
};

// s: element 0 (0 when empty) becomes the route selector of each pre-diffuser, in the order given.
class RouteSelectorSender : public ListReceiver
{
public:
    RouteSelectorSender (TimedPatcher& store, TimedPatcher& top,
                         const std::array<PreDiffuserInlet*, 3>& targets) noexcept
        : storePatcher (store), topPatcher (top), diffusers (targets)
    {
    }
    void receiveList (const list& values) override;

private:
    TimedPatcher& storePatcher;
    TimedPatcher& topPatcher;
    std::array<PreDiffuserInlet*, 3> diffusers;
};

// s[3], s[2], s[1]: elements 2, 1, 0 (those present, in this order) become settings 3, 2, 1.
class PreDiffuserSettingsSender : public ListReceiver
{
public:
    PreDiffuserSettingsSender (TimedPatcher& store, TimedPatcher& top, PreDiffuserInlet& target) noexcept
        : storePatcher (store), topPatcher (top), diffuser (target)
    {
    }
    void receiveList (const list& values) override;

private:
    TimedPatcher& storePatcher;
    TimedPatcher& topPatcher;
    PreDiffuserInlet& diffuser;
};

// s[4], s[5], s[6]: the band key followed by the list goes to the equaliser bands (only the band with
// that key acts on it). STORE keeps a copy of the store's list.
class EqBandSender : public ListReceiver
{
public:
    EqBandSender (double bandKey, TimedPatcher& store, TimedPatcher& top, ListReceiver& eqBands,
                  list* storeCopy = nullptr);
    void receiveList (const list& values) override;

private:
    ListPrepend prepend;
    TimedPatcher& storePatcher;
    TimedPatcher& topPatcher;
    ListReceiver& bands;
    list* keep;
};

// s[7], s[8], s[9] (top patcher, delay unit), s[10], s[11], s[12] (grouper), c (top patcher, OUT, EXT):
// re-times each hop to the time of the one before it (the first to STORE's), then the destination takes
// the whole list. STORE keeps a copy of the list when given a place for it.
class RetimedListSender : public ListReceiver
{
public:
    static constexpr std::size_t maxHops = 3;

    RetimedListSender (TimedPatcher& store, std::initializer_list<TimedPatcher*> hops,
                       ListReceiver& destination, list* storeCopy = nullptr);
    void receiveList (const list& values) override;

private:
    TimedPatcher& storePatcher;
    std::array<TimedPatcher*, maxHops> hopList{};
    std::size_t hopCount = 0;
    ListReceiver& target;
    list* keep;
};

} // namespace RNBO
