/*
 * Reads and writes the VST3 preset container. It has a 48-byte header ("VST3", a version, a
 * 32-byte class id and the 64-bit offset of the chunk list), then the chunk data, then a "List" of
 * 20-byte entries (id, offset, length). componentStateOf follows the list to the first "Comp"
 * entry. presetWithComponentState writes a preset holding only a Comp chunk, copying the
 * template's class id. withoutClientPrivateData strips JUCE's trailer from a component state.
 */
#include "VstPreset.h"

namespace testhost
{
namespace
{
constexpr size_t classIdSize = 32;
// 4 + 4 + 32 + 8 = 48 bytes.
constexpr size_t headerSize = 4 + 4 + classIdSize + 8;

int64_t readInt64 (const char* p)
{
    int64_t v;
    std::memcpy (&v, p, sizeof v);
    // memcpy avoids misaligned reads. The file's integers are little-endian, so they are swapped
    // only on big-endian hosts.
    return juce::ByteOrder::swapIfBigEndian (v);
}

int32_t readInt32 (const char* p)
{
    int32_t v;
    std::memcpy (&v, p, sizeof v);
    return juce::ByteOrder::swapIfBigEndian (v);
}
} // namespace

std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& preset)
{
    const auto* data = static_cast<const char*> (preset.getData());
    const auto size = preset.getSize();
    if (size < headerSize || std::memcmp (data, "VST3", 4) != 0)
        return std::nullopt;

    const auto listOffset = readInt64 (data + 4 + 4 + classIdSize);
    // The +8 keeps the "List" tag and its 32-bit count inside the block.
    if (listOffset <= 0 || (uint64_t)listOffset + 8 > size || std::memcmp (data + listOffset, "List", 4) != 0)
        return std::nullopt;

    const auto count = readInt32 (data + listOffset + 4);
    const char* entry = data + listOffset + 8;
    for (int32_t i = 0; i < count; ++i, entry += 4 + 8 + 8)
    {
        // Each entry needs 20 bytes; one that runs past the end gives up.
        if (entry + 20 > data + size)
            return std::nullopt;
        const auto offset = readInt64 (entry + 4);
        const auto length = readInt64 (entry + 12);
        // Entries with other ids are skipped; only the first Comp entry is returned.
        if (std::memcmp (entry, "Comp", 4) != 0)
            continue;
        if (offset < 0 || length < 0 || (uint64_t)(offset + length) > size)
            return std::nullopt;
        return juce::MemoryBlock (data + offset, (size_t)length);
    }
    return std::nullopt;
}

std::optional<juce::MemoryBlock> presetWithComponentState (const juce::MemoryBlock& templatePreset,
                                                           const juce::MemoryBlock& state)
{
    if (templatePreset.getSize() < headerSize)
        return std::nullopt;

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    // The class id follows the 4-byte magic and 4-byte version at offset 8.
    out.write (static_cast<const char*> (templatePreset.getData()) + 8, classIdSize);
    // The list follows the state directly: a 100-byte state puts it at 148, with Comp at offset
    // 48, length 100.
    out.writeInt64 ((juce::int64) (headerSize + state.getSize()));
    out.write (state.getData(), state.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 ((juce::int64)headerSize);
    out.writeInt64 ((juce::int64)state.getSize());
    return out.getMemoryBlock();
}

juce::MemoryBlock withoutClientPrivateData (const juce::MemoryBlock& componentState)
{
    static constexpr char magic[] = "JUCEPrivateData";
    constexpr size_t magicSize = sizeof (magic) - 1;
    const auto* data = static_cast<const char*> (componentState.getData());
    const auto size = componentState.getSize();

    // The trailer is a zero word, the data, an 8-byte size and the 15-byte magic, so at least 31
    // bytes.
    if (size < magicSize + 16 || std::memcmp (data + size - magicSize, magic, magicSize) != 0)
        return componentState;

    const auto privateSize = (uint64_t)readInt64 (data + size - magicSize - 8);
    // For example, 10 bytes of private data give a 41-byte trailer, cut from the end.
    const auto trailer = privateSize + magicSize + 8 + 8; // leading zero word, data, size, magic
    if (trailer > size)
        return componentState;
    return juce::MemoryBlock (data, (size_t)(size - trailer));
}
} // namespace testhost
