/*
 * Derives the tag of a patch parameter's name and decides which tags stay visible to the host.
 */
#include "plugin/ParameterTags.h"

namespace ZK
{

std::optional<juce::String> parameterTag (const juce::String& name)
{
    const int k = name.lastIndexOfChar ('_');
    // No "_" (k -1) or a leading one (k 0) means no tag, so "_x" and "Size" have none.
    if (k <= 0)
        return std::nullopt;
    return name.substring (k + 1).toLowerCase();
}

bool isKeptParameterTag (const juce::String& tag)
{
    return tag != "debug" && tag != "free" && tag != "lite" && tag != "pro";
}

} // namespace ZK
