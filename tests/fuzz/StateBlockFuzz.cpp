// Fuzz target: the host state block, read as the processor reads it (text, JSON, the program record,
// the patch preset) and loaded into the started patch.

#include "FuzzPatch.h"
#include "platform/JsonText.h"
#include "plugin/PluginRecords.h"
#include "plugin/StateBlockText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    juce::String error;
    const auto text = ZK::replaceBellEscapes (ZK::decodeStateText (data, (int)size).toStdString());
    const auto block = ZK::parseJsonText (text, error);
    if (!block)
    {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    // Whatever was read, written back, reads again: a saved block must stay loadable.
    if (!ZK::parseJsonText (ZK::writeJsonText (*block, true), error))
        std::abort();
    if (block->getDynamicObject() == nullptr)
        return 0;

    const auto program = block->getProperty ("program", {});
    if (ZK::isProgramRecord (program))
    {
        ZK::PluginData record;
        record.programFromVar (program);
        if (!ZK::isProgramRecord (record.programToVar()))
            std::abort(); // a record read in must save as a record
    }
    const auto preset = block->getProperty ("rnbo", {});
    if (preset.isString())
    {
        try
        {
            twvfuzz::loadOrKeep (RNBO::presetToPatcherState (preset.toString().toStdString()));
        }
        catch (const RNBO::PatcherStateError&)
        {
        }
    }
    return 0;
}
