#include "plugin/ProgramState.h"

#include "plugin/ParameterTags.h"

namespace ZK
{

void programValuesToPatcherState (const RNBO::PatcherState& defaultPreset, const juce::var& values,
                                  RNBO::PatcherState& state)
{
    auto* object = values.getDynamicObject();
    for (const auto& key : defaultPreset.names())
    {
        // Parameters and the children's states are nested states; nothing else is carried over.
        if (!defaultPreset.isSubState (key.c_str()))
            continue;
        const auto name = juce::String::fromUTF8 (key.c_str());
        const auto tag = parameterTag (name);
        if (object != nullptr && !(tag && !isKeptParameterTag (*tag)))
        {
            const int cut = name.lastIndexOfChar ('_');
            const auto hostName = cut > 0 ? name.substring (0, cut) : name;
            // A JSON integer is not a value a program stores: the default stays.
            const auto value = object->getProperty (hostName);
            if (value.isDouble())
            {
                state.getSubState (key.c_str()).add ("value", static_cast<double> (value));
                continue;
            }
        }
        state.getSubState (key.c_str()) = defaultPreset.getSubState (key.c_str());
    }
}

} // namespace ZK
