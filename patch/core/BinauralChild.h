#pragma once

// "ZUB", the binaural child: the generated part (BinauralPlaceholder) and the hand-written class built
// in its place (BinauralChild). Six sources in (three stereo pairs), three binaural pairs out.
//
// Threads: as ChildPatcher. BinauralChild::prepareToProcess loads the HRIR set of the rate (it
// reads the embedded resource and allocates); its process allocates nothing.

#include "patch/ChildPatcher.h"
#include "patch/objects/ListObjects.h"
#include "zub/HrirEngine.hpp"

namespace RNBO
{

// The generated placeholder: six silent outputs and the source-position box "message_obj-15", the list
// [azimuth 1, elevation 1, ..., azimuth 6, elevation 6] in degrees that the voices set.
class BinauralPlaceholder : public ChildPatcher
{
public:
    static constexpr const char* sourceBoxPath = "ZUB/message_obj-15";

    BinauralPlaceholder() : ChildPatcher ("ZUB", {6, 0, 6}) {}

    // The positions until the voices first report.
    void setupObjects() override;

    // "listin" to the box: a number or a list replaces it.
    void handleNumber (MessageTag tag, MessageTag objectId, ParameterValue value) override;
    void handleList (MessageTag tag, MessageTag objectId, const list& values) override;
    const char* ownName (MessageTag tag) override;

    MessageBox sourcePositions;
};

// The binaural renderer in the placeholder's place: source i (input i) sits at the i-th position of the
// box; sources 1-4 render into outputs 1 and 2, sources 5 and 6 into outputs 3 and 4; outputs 5 and 6
// are silent, and so is everything at a rate without an HRIR set.
class BinauralChild : public BinauralPlaceholder
{
public:
    // Also loads the HRIR set of the integer rate when the rate changed. May allocate.
    void prepareToProcess (SampleRate sampleRate, Index maxBlockSize, bool force) override;

    const zub::HrirEngine& hrirEngine() const noexcept { return engine; }

protected:
    void perform (const SampleValue* const* inputs, SampleValue* const* outputs, Index n) noexcept override;
    // The engine's frames and tails stand: the positions are taken again by the next block.
    void restObjects (Index) noexcept override {}

private:
    static constexpr std::size_t sources = 6;
    static constexpr std::size_t sourcesPerGroup = 4;

    zub::HrirEngine engine;
};

} // namespace RNBO
