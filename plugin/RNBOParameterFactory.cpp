/*
 * Filters and renames patch parameters as the runtime adapter asks for each host parameter. For
 * each parameter kept, it records the name and position maps and the preserved set that the
 * processor reads later.
 */
#include "plugin/RNBOParameterFactory.h"

namespace ZK
{

juce::RangedAudioParameter* RNBOParameterFactory::createParameter (RNBO::CoreObject& core,
                                                                   RNBO::ParameterIndex index,
                                                                   const RNBO::ParameterInfo& info,
                                                                   int versionHint,
                                                                   const nlohmann::json& meta)
{
    auto name = juce::String::fromUTF8 (core.getParameterName (index));
    if (const auto tag = parameterTag (name))
    {
        // nullptr keeps the parameter out of the host and records nothing, so createdCount counts
        // host parameters only.
        if (!isKeptParameterTag (*tag))
            return nullptr;
        // The tag is lower-cased, so the name is compared lower-cased: "Size_Std" drops 4
        // characters and becomes "Size".
        if (name.toLowerCase().endsWith (*tag))
            name = name.dropLastCharacters (tag->length() + 1);
    }

    auto hostInfo = info;
    if (name.isNotEmpty())
        hostInfo.displayName = name.toStdString();

    // An enum parameter needs both value names and a positive step count; anything else becomes a
    // float parameter.
    auto* parameter = hostInfo.enumValues != nullptr && hostInfo.steps > 0
                          ? createEnumParameter (core, index, hostInfo, versionHint, meta)
                          : createFloatParameter (core, index, hostInfo, versionHint, meta);

    nameToIndex[name.toStdString()] = static_cast<int> (index);
    // Positions number the host parameters in creation order, starting from 0.
    indexToPosition[static_cast<int> (index)] = createdCount;
    ++createdCount;
    if (meta.is_object() && meta.contains ("preserve"))
        preserveSet.insert (name);
    return parameter;
}

} // namespace ZK
