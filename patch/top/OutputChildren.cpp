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
    }
    LIM.keptListA.clear();
    LIM.keptListB.clear();
    LIM.splitCount = 1.0;
    LIM.leftSelector = LIM.rightSelector = 1.0;
    LIM.minuend = 0.0;
    LIM.subtrahend = 1.0;
    LIM.difference = LIM.differenceCopy = 0.0;
    LIM.constant = 1.0;
    LIM.mute = 0.0;
    LIM.lim.muted = 1.0;
    LIM.lim.limiterRate = 44100.0;
    LIM.lim.settings = {};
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

} // namespace RNBO
