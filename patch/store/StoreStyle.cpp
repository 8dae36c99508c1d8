// STORE's Style chains, number boxes and message boxes: what a Style value, the Mod factor or a start-up
// event sets off inside STORE and where the results go.

#include "patch/store/Store.h"
#include "patch/PatchSupport.h"

#include <cmath>

namespace RNBO
{

namespace
{
// The scale law on every element of the list, into out (an empty list gives an empty list).
void scaleInto (const ScaleObject& scale, const list& in, list& out)
{
    out.clear();
    for (const double x : in)
        out.push (scale.map (x));
}

double first (const list& values) noexcept
{
    return values.empty() ? 0.0 : values.begin()[0];
}
} // namespace

MillisecondTime SettingsStore::retimeTop()
{
    if (top == nullptr)
        return getCurrentTime();
    top->syncTime (getCurrentTime());
    return top->getCurrentTime();
}

// In the patch's order: p_obj-74, -96, -78, -80, -19, -24.
const std::array<SettingsStore::StyleChain, 6>& SettingsStore::styleChains() noexcept
{
    using S = SettingsStore;
    static constexpr std::array<StyleChain, 6> chains{{
        {&S::tiltStyleScale, false, nullptr, false, nullptr},
        {&S::modStyleScale, true, nullptr, false, &S::setModChain},
        {&S::room2GainStyleScale, false, nullptr, false, &S::setRoom2StyleGain},
        {&S::outputGainStyleScale, false, nullptr, false, &S::setOutputStyleGain},
        {&S::combStyleScale, false, nullptr, true, &S::setCombDelayFactor},
        {&S::dampingStyleScale, false, &S::cutoffScale, false, &S::setDampingCutoff},
    }};
    return chains;
}

void SettingsStore::receiveStyle (double styleValue, MillisecondTime topTime)
{
    for (const StyleChain& chain : styleChains())
    {
        syncTime (topTime);
        styleIn.clear();
        styleIn.push (chain.power ? powerStage (styleValue) : styleValue);
        runStyleChain (chain, styleIn);
    }
}

// A chain's scale law on the list, then its second scale, its divide stage (a longer list's element 1
// becomes the divisor before element 0 is divided) and its number box; a chain without a number box sends
// the whole list to OUT.
void SettingsStore::runStyleChain (const StyleChain& chain, const list& values)
{
    scaleInto (this->*chain.scale, values, chainOut);
    const list* result = &chainOut;
    if (chain.secondScale != nullptr)
    {
        scaleInto (this->*chain.secondScale, chainOut, cutoffOut);
        result = &cutoffOut;
    }
    if (chain.setNumber == nullptr)
    {
        sendToTiltDesigner (*result);
        return;
    }
    double v = first (*result);
    if (chain.divided)
    {
        if (result->size() >= 2)
            combDivide.setRight (result->begin()[1]);
        v = combDivide.left (v);
    }
    (this->*chain.setNumber) (v);
}

double SettingsStore::powerStage (double styleValue) noexcept
{
    const double y = std::pow (styleValue, modExponent);
    return std::isfinite (y) && std::fabs (y) < 0x1p1023 ? y : 0.0;
}

void SettingsStore::sendToTiltDesigner (const list& values)
{
    const MillisecondTime time = retimeTop();
    if (out == nullptr)
        return;
    out->syncTime (time);
    out->receiveStyleList (values);
}

void SettingsStore::setModChain (double v)
{
    const double p = modFactorProduct.left (modChainBox.setValue (v));
    setModDepth (modPercent.left (p));
}

// The Mod factor re-sends the chain with the left operand it already has.
void SettingsStore::setModFactor (double m, MillisecondTime topTime)
{
    syncTime (topTime);
    modFactorProduct.setRight (m);
    const double p = modFactorProduct.left (modFactorProduct.lastLeft());
    setModDepth (modPercent.left (p));
}

void SettingsStore::setRamp (std::size_t k, double v)
{
    oneValue.clear();
    oneValue.push (v);
    ramps[k].setSegments ({oneValue.begin(), oneValue.end()}, clock);
}

void SettingsStore::setModDepth (double v)
{
    setRamp (0, modDepthBox.setValue (v));
}

void SettingsStore::setCombDelayFactor (double v)
{
    setRamp (1, combFactorBox.setValue (v));
}

void SettingsStore::setDampingCutoff (double v)
{
    setRamp (2, cutoffBox.setValue (v));
}

void SettingsStore::setRoom2StyleGain (double v)
{
    const double g = dbToGain (room2GainBox.setValue (v));
    retimeTop();
    if (top != nullptr)
        top->setStyleGain (g);
}

void SettingsStore::setOutputStyleGain (double v)
{
    const double g = dbToGain (outputGainBox.setValue (v));
    const MillisecondTime time = retimeTop();
    if (out == nullptr)
        return;
    out->syncTime (time);
    out->setStyleGainPair (g);
}

void SettingsStore::sendLimiterSettings()
{
    const list* values = limiterSettings.bang();
    if (values == nullptr)
        return;
    const MillisecondTime time = retimeTop();
    if (out == nullptr)
        return;
    out->syncTime (time);
    out->receiveLimiterSettings (*values);
}

void SettingsStore::sendFixedGain()
{
    const list* values = fixedGain.bang();
    if (values == nullptr)
        return;
    const MillisecondTime time = retimeTop();
    if (out == nullptr)
        return;
    out->syncTime (time);
    out->setFixedGains (*values);
}

} // namespace RNBO
