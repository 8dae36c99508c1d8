#include "patch/core/BinauralChild.h"

#include "patch/objects/MessageTags.h"
#include "zub/HrirSets.h"

#include <array>

namespace RNBO
{
namespace
{
constexpr MessageTag sourceBoxId = tagHash (BinauralPlaceholder::sourceBoxPath);
constexpr MessageTag listoutTag = tagHash ("listout");
} // namespace

void BinauralPlaceholder::setupObjects()
{
    sourcePositions.set (list{-11, -3, 11, -3, -20, 0, 20, 0, -30, 5, 30, 5});
}

void BinauralPlaceholder::handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value)
{
    if (tag == tags::listin && objectId == sourceBoxId)
        sourcePositions.set (value);
}

void BinauralPlaceholder::handleList (MessageTag tag, MessageTag objectId, const list& values)
{
    if (tag == tags::listin && objectId == sourceBoxId)
        sourcePositions.set (values);
}

const char* BinauralPlaceholder::ownName (MessageTag tag)
{
    if (tag == listoutTag)
        return "listout";
    if (tag == tags::listin)
        return "listin";
    if (tag == sourceBoxId)
        return sourceBoxPath;
    return nullptr;
}

void BinauralChild::prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force)
{
    // The common body keeps the zero and discard buffers that stand in for missing signals.
    ChildPatcher::prepareToProcess (sampleRate, maxBlockSize, force);
    engine.prepare (sampleRate, static_cast<int> (maxBlockSize), {zub::hrirSets::resourcePattern});
}

void BinauralChild::perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept
{
    // Positions rebuilt every block: pair i is source i, four sources to a group. Pairs past the six
    // inputs would have no signal, so they are left out; an odd last value is ignored.
    const list& positions = sourcePositions.contents();
    const std::size_t count = std::min<std::size_t> (positions.size() / 2, sources);
    std::array<float, sources> azimuth{}, elevation{}, group{};
    for (std::size_t i = 0; i < count; ++i)
    {
        azimuth[i] = static_cast<float> (positions[2 * i]);
        elevation[i] = static_cast<float> (positions[2 * i + 1]);
        group[i] = static_cast<float> (i / sourcesPerGroup);
    }
    engine.setSources (std::span (azimuth).first (count), std::span (elevation).first (count), {},
                       std::span (group).first (count));
    // Nothing to render with (no set at this rate): silence, not the signals the buffers held before.
    if (!engine.process (inputs, sources, outputs, sources, static_cast<std::size_t> (n)))
        writeSilence (outputs, sources, n);
}

} // namespace RNBO
