#include "patch/top/OutputChildren.h"

namespace RNBO
{

void RNBOSubpatcher_709::initializeMembers()
{
    volumeGains = {};
    fixedGains = {3.0, 3.0};
    fixedGainList.clear();
    styleGains = {};
    styleGainKept = 0.0;
    styleGainList.clear();
    styleChainList.clear();
    toneListCopy.clear();
    EXT.contour = 0.0;
    EXT.keptList.clear();
    LIM.initialize();
    EQ.initialize();
    p_obj_71.initialize();
    p_obj_74.lowerBound = -100.0;
    p_obj_74.upperBound = 0.0;
    p_obj_74.keptValue = 0.0;
}

void RNBOSubpatcher_709::setupObjects()
{
    message_obj_87.set (list{1.678804});
    LIM.lim.setupObjects();
    p_obj_71.toneListBox.set (list{20.0, 20000.0, 2550.0, 0.0});
    EXT.setupDelays();
    EXT.setupBlurLines();
}

void RNBOSubpatcher_709::setupObjectsForRate()
{
    const double rate = sampleRate();
    LIM.prepare (rate, maxBlockSize(), true);
    EQ.prepare (rate, maxBlockSize(), true);
    p_obj_71.prepare (rate, maxBlockSize(), true);
    LIM.settingsInlet.setSampleRate (rate);
}

void RNBOSubpatcher_709::scheduleStartupEvents (MillisecondTime time)
{
    syncTime (time);
    LIM.syncTime (time);
    EQ.syncTime (time);
    for (auto& band : EQ.bands)
        band.syncTime (time);
    p_obj_71.syncTime (time);
    p_obj_71.scheduleStartupEvents();
}

void RNBOSubpatcher_709::onNumberMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                          ParameterValue v)
{
    ChildPatcher::onNumberMessage (tag, objectId, time, v);
    p_obj_71.onNumberMessage (tag, objectId, time, v);
}

void RNBOSubpatcher_709::onListMessage (MessageTag tag, MessageTag objectId, MillisecondTime time,
                                        const list& v)
{
    ChildPatcher::onListMessage (tag, objectId, time, v);
    p_obj_71.onListMessage (tag, objectId, time, v);
}

void RNBOSubpatcher_709::onBangMessage (MessageTag tag, MessageTag objectId, MillisecondTime time)
{
    ChildPatcher::onBangMessage (tag, objectId, time);
    p_obj_71.onBangMessage (tag, objectId, time);
}

const char* RNBOSubpatcher_709::tagToName (MessageTag tag)
{
    const char* name = ToneSection::tagToName (tag);
    return name != nullptr ? name : "";
}

void RNBOSubpatcher_709::setStyleGainPair (double gain)
{
    styleGainKept = gain;
    styleGainList.clear();
    styleGainList.push (gain);
    styleGains = {gain, gain};
}

void RNBOSubpatcher_709::setFixedGains (const list& values)
{
    fixedGainList = values;
    const double g = values.empty() ? 0.0 : values[0];
    fixedGains[1] = g;
    fixedGains[0] = g;
}

// STORE's limiter list: LIM's mode, then lim's levels and look-ahead, then lim's own inlet.
void RNBOSubpatcher_709::receiveLimiterSettings (const list& values)
{
    LIM.syncTime (getCurrentTime());
    LIM.modeInlet.receiveSettingsList (values);
    LIM.syncTime (getCurrentTime());
    LIM.keptSettings = values;
    LIM.lim.syncTime (LIM.getCurrentTime());
    LIM.settingsInlet.receiveLevels (values);
    LIM.lim.syncTime (LIM.getCurrentTime());
    LIM.settingsInlet.receiveList (values);
}

// Silent until the output section is built: p_obj-74 picks its scale or value path by its bounds there;
// here it keeps the Style level.
void RNBOSubpatcher_709::receiveStyleList (const list& values)
{
    styleChainList = values;
    p_obj_74.syncTime (getCurrentTime());
    p_obj_74.keptValue = values.empty() ? 0.0 : values[0];
}

} // namespace RNBO
