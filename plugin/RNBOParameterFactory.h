#pragma once

// The host parameters of the plug-in: only the patch parameters meant for users, under their plain
// names. A parameter whose name ends in "_debug", "_free", "_lite" or "_pro" stays inside the patch; any
// other tag ("_Std") is cut from the host name. The host parameter id stays the patch id, so automation
// written against it survives. The factory records what the processor and the editor need later.
//
// Threads: the runtime adapter's constructor (message thread); the processor keeps a copy afterwards
// and only reads it.

#include "platform/rnbo/RNBO_JuceAudioParameterFactory.h"
#include "plugin/ParameterTags.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace ZK
{

class RNBOParameterFactory : public RNBO::JuceAudioParameterFactory
{
public:
    juce::RangedAudioParameter* createParameter (RNBO::CoreObject& core, RNBO::ParameterIndex index,
                                                 const RNBO::ParameterInfo& info, int versionHint,
                                                 const nlohmann::json& meta) override;

    // Host names of the parameters a program leaves alone (their description meta has "preserve").
    std::unordered_set<juce::String> preserveSet;
    // Host name -> patch parameter index.
    std::map<std::string, int> nameToIndex;
    // Patch parameter index -> position among the host parameters made.
    std::map<int, int> indexToPosition;
    int createdCount = 0;
};

} // namespace ZK
