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

MillisecondTime RNBOSubpatcher_719::retimeTop()
{
    if (top == nullptr)
        return getCurrentTime();
    top->syncTime (getCurrentTime());
    return top->getCurrentTime();
}

// The order is the patch's: p_obj-74, -96, -78, -80, -19, -24.
void RNBOSubpatcher_719::receiveStyle (double styleValue, MillisecondTime topTime)
{
    using Inlet = void (RNBOSubpatcher_719::*) (const list&);
    static constexpr std::array<Inlet, 6> inlets{
        &RNBOSubpatcher_719::scaleToP_obj_74,      &RNBOSubpatcher_719::scaleToNumber_obj_96,
        &RNBOSubpatcher_719::scaleToNumber_obj_78, &RNBOSubpatcher_719::scaleToNumber_obj_80,
        &RNBOSubpatcher_719::scaleToNumber_obj_19, &RNBOSubpatcher_719::scaleToNumber_obj_24};
    for (std::size_t k = 0; k < inlets.size(); ++k)
    {
        syncTime (topTime);
        lastStyle[k] = styleValue;
        styleIn.clear();
        styleIn.push (k == 1 ? powerStage (styleValue) : styleValue);
        (this->*inlets[k]) (styleIn);
    }
}

double RNBOSubpatcher_719::powerStage (double styleValue) noexcept
{
    const double y = std::pow (styleValue, exponent96);
    return std::isfinite (y) && std::fabs (y) < 0x1p1023 ? y : 0.0;
}

void RNBOSubpatcher_719::scaleToP_obj_74 (const list& values)
{
    scaleInto (scale74, values, chainOut);
    sendToP_obj_74 (chainOut);
}

void RNBOSubpatcher_719::scaleToNumber_obj_96 (const list& values)
{
    scaleInto (scale96, values, chainOut);
    number_obj_96_setValue (first (chainOut));
}

void RNBOSubpatcher_719::scaleToNumber_obj_78 (const list& values)
{
    scaleInto (scale78, values, chainOut);
    number_obj_78_setValue (first (chainOut));
}

void RNBOSubpatcher_719::scaleToNumber_obj_80 (const list& values)
{
    scaleInto (scale80, values, chainOut);
    number_obj_80_setValue (first (chainOut));
}

// A longer list's element 1 becomes the divisor before element 0 is divided.
void RNBOSubpatcher_719::scaleToNumber_obj_19 (const list& values)
{
    scaleInto (scale19, values, chainOut);
    if (chainOut.size() >= 2)
        divide19.setRight (chainOut.begin()[1]);
    number_obj_19_setValue (divide19.left (first (chainOut)));
}

void RNBOSubpatcher_719::scaleToNumber_obj_24 (const list& values)
{
    scaleInto (scale24, values, chainOut);
    scaleToCutoff (chainOut);
}

void RNBOSubpatcher_719::scaleToCutoff (const list& values)
{
    scaleInto (cutoffScale, values, cutoffOut);
    number_obj_24_setValue (first (cutoffOut));
}

void RNBOSubpatcher_719::sendToP_obj_74 (const list& values)
{
    const MillisecondTime time = retimeTop();
    if (out == nullptr)
        return;
    out->syncTime (time);
    out->receiveStyleList (values);
}

void RNBOSubpatcher_719::number_obj_96_setValue (double v)
{
    const double p = product96.left (number96.setValue (v));
    number_obj_67_setValue (scaled96.left (p));
}

// The Mod factor re-sends the chain with the left operand it already has.
void RNBOSubpatcher_719::setModFactor (double m, MillisecondTime topTime)
{
    syncTime (topTime);
    product96.setRight (m);
    const double p = product96.left (product96.lastLeft());
    number_obj_67_setValue (scaled96.left (p));
}

void RNBOSubpatcher_719::setRamp (std::size_t k, double v)
{
    oneValue.clear();
    oneValue.push (v);
    ramps[k].setSegments ({oneValue.begin(), oneValue.end()}, clock);
}

void RNBOSubpatcher_719::number_obj_67_setValue (double v)
{
    setRamp (0, number67.setValue (v));
}

void RNBOSubpatcher_719::number_obj_19_setValue (double v)
{
    setRamp (1, number19.setValue (v));
}

void RNBOSubpatcher_719::number_obj_24_setValue (double v)
{
    setRamp (2, number24.setValue (v));
}

void RNBOSubpatcher_719::number_obj_78_setValue (double v)
{
    const double g = dbToGain (number78.setValue (v));
    retimeTop();
    if (top != nullptr)
        top->setStyleGain (g);
}

void RNBOSubpatcher_719::number_obj_80_setValue (double v)
{
    const double g = dbToGain (number80.setValue (v));
    const MillisecondTime time = retimeTop();
    if (out == nullptr)
        return;
    out->syncTime (time);
    out->setStyleGainPair (g);
}

void RNBOSubpatcher_719::message_obj_207_bang()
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

void RNBOSubpatcher_719::message_obj_5_bang()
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
