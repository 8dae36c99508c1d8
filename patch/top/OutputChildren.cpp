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
    p_obj_71.toneList.clear();
    for (auto& band : EQ.bands)
    {
        band.routeInput32.clear();
        band.routeInput31.clear();
        band.settings32.clear();
        band.settings31.clear();
    }
    LIM.mode = LimiterModeState{};
    LIM.lim.muted = true;
    LIM.lim.settings = LimiterSettings{};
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

void RNBOSubpatcher_709::receiveLimiterSettings (const list& values)
{
    LIM.syncTime (getCurrentTime());
    LIM.modeInlet.receiveSettingsList (values);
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
