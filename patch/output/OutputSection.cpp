#include "patch/output/OutputSection.h"

namespace RNBO
{

OutputSection::OutputSection (const char* name) : ChildPatcher (name, {2, 0, 2})
{
    fixedGainList.reserve (typicalLength);
    styleGainList.reserve (typicalLength);
    styleChainList.reserve (typicalLength);
    toneListCopy.reserve (typicalLength);
}

void OutputSection::initializeMembers()
{
    volumeGains = {};
    fixedGains = {3.0, 3.0};
    fixedGainList.clear();
    styleGains = {};
    styleGainKept = 0.0;
    styleGainList.clear();
    styleChainList.clear();
    toneListCopy.clear();
}

void OutputSection::setupObjects()
{
    message_obj_87.set (list{1.678804});
}

void OutputSection::setStyleGainPair (double gain)
{
    styleGainKept = gain;
    styleGainList.clear();
    styleGainList.push (gain);
    styleGains = {gain, gain};
}

void OutputSection::setFixedGains (const list& values)
{
    fixedGainList = values;
    const double g = values.empty() ? 0.0 : values[0];
    fixedGains[1] = g;
    fixedGains[0] = g;
}

// STORE's limiter list: LIM's mode, then lim's levels and look-ahead, then lim's own inlet.
void OutputSection::receiveLimiterSettings (const list& values)
{
    LIM.receiveSettings (values, getCurrentTime());
}

void OutputSection::startUp (MillisecondTime now)
{
    syncTime (now);
    LIM.syncTime (now);
    EQ.syncTime (now);
    for (auto& band : EQ.bands)
        band.syncTime (now);
    p_obj_71.syncTime (now);
    p_obj_71.scheduleStartupEvents();
}

void OutputSection::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                     ParameterValue v)
{
    ChildPatcher::onNumberMessage (tag, objectId, time, v);
    p_obj_71.onNumberMessage (tag, objectId, time, v);
}

void OutputSection::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time, const list& v)
{
    ChildPatcher::onListMessage (tag, objectId, time, v);
    p_obj_71.onListMessage (tag, objectId, time, v);
}

void OutputSection::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    ChildPatcher::onBangMessage (tag, objectId, time);
    p_obj_71.onBangMessage (tag, objectId, time);
}

const char* OutputSection::tagToName (MessageTag tag)
{
    const char* name = ToneSection::tagToName (tag);
    return name != nullptr ? name : "";
}

// Silent until the output section is built: p_obj-74 picks its scale or value path by its bounds there;
// here it keeps the Style level.
void OutputSection::receiveStyleList (const list& values)
{
    styleChainList = values;
    p_obj_74.syncTime (getCurrentTime());
    p_obj_74.keptValue = values.empty() ? 0.0 : values[0];
}

} // namespace RNBO
