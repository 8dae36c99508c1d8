#pragma once

// Shared shape of the list stores and iteration objects: child patchers with no parameters, no audio and
// no preset state, that only keep time and pass lists on.
//
// Threads: initialize and prepareToProcess on the preparing thread; messages, selections, lists and
// process on the thread on which the engine processes the patch. No locks.

#include "patch/objects/PatcherClock.h"
#include "platform/rnbo/RNBO_PatcherInterface.h"

#include <cstdint>

namespace RNBO
{

// A patcher that keeps its own time. Whoever writes into a patcher first re-times it (syncTime) with its
// own current time, so that the write lands at the right sample of the block.
class TimedPatcher
{
public:
    virtual ~TimedPatcher() = default;
    virtual MillisecondTime getCurrentTime() const = 0;
    virtual void syncTime (MillisecondTime time) = 0;
    // The time a child is re-timed to before its parent selects it. STORE overrides this to catch up with
    // the top patcher first.
    virtual MillisecondTime timeForChildren() { return getCurrentTime(); }
};

// A list inlet: a store's outlet delivers into one.
class ListReceiver
{
public:
    virtual ~ListReceiver() = default;
    virtual void receiveList (const list& values) = 0;
};

class StoreChild : public PatcherInterfaceImpl, public TimedPatcher
{
public:
    // No parameters.
    ParameterIndex getNumParameters() override { return 0; }
    const char* getParameterName (ParameterIndex) override { return ""; }
    const char* getParameterId (ParameterIndex) override { return ""; }
    void getParameterInfo (ParameterIndex, ParameterInfo*) override {}
    ParameterValue getParameterValue (ParameterIndex) override { return 0.0; }
    void setParameterValue (ParameterIndex, ParameterValue, MillisecondTime) override {}
    ParameterValue convertToNormalizedParameterValue (ParameterIndex, ParameterValue v) override { return v; }
    ParameterValue convertFromNormalizedParameterValue (ParameterIndex, ParameterValue v) override
    {
        return v;
    }
    ParameterValue constrainParameterValue (ParameterIndex, ParameterValue v) override { return v; }

    // No audio, nothing in a preset.
    Index getNumInputChannels() override { return 0; }
    Index getNumOutputChannels() override { return 0; }
    void savePresetState (PatcherState&) override {}
    void loadPresetState (MillisecondTime, const PatcherState&) override {}

    void initialize() override
    {
        clock = PatcherClock{};
        maxBlock = 0;
        initializeMembers();
        initialised = true;
    }

    // Takes the rate and block size only when one of them changed.
    void prepareToProcess (SampleRate rate, Index maxBlockSize, bool /*force*/) override
    {
        if (rate != clock.sampleRate || maxBlockSize != maxBlock)
        {
            maxBlock = maxBlockSize;
            clock.blockSize = static_cast<int> (maxBlockSize);
            clock.setSampleRate (rate);
        }
    }

    void process (ConstSignalArray, Index, SignalArray, Index, Index n) override
    {
        clock.blockSize = static_cast<int> (n);
        syncTime (engineTime());
        clock.sampleCounter += static_cast<double> (n);
    }

    MillisecondTime getCurrentTime() const override { return clock.currentTime; }
    void syncTime (MillisecondTime time) override { clock.syncTime (time, engineTime()); }

    SampleRate sampleRate() const noexcept { return clock.sampleRate; }
    Index maxBlockSize() const noexcept { return maxBlock; }
    int sampleOffset() const noexcept { return clock.sampleOffset; }
    std::uint64_t processedSampleCount() const noexcept
    {
        return static_cast<std::uint64_t> (clock.sampleCounter);
    }
    const PatcherClock& timing() const noexcept { return clock; }
    bool isInitialised() const noexcept { return initialised; }

protected:
    // The defaults of the derived object's own members.
    virtual void initializeMembers() {}

    MillisecondTime engineTime() const
    {
        auto* engine = getEngine();
        return engine != nullptr ? engine->getCurrentTime() : 0.0;
    }

    // The running sample counter is the processed sample count (ramps count their ends on it).
    PatcherClock clock;

private:
    Index maxBlock = 0;
    bool initialised = false;
};

} // namespace RNBO
