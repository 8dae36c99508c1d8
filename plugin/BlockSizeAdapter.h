#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace ZK
{

// The smallest power of two at or above n (0 for n <= 0): the core's fixed block size for host blocks of n.
constexpr int nextPowerOfTwoBlock (int n) noexcept
{
    if (n <= 0)
        return 0;
    unsigned v = static_cast<unsigned> (n) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int> (v + 1u);
}

// Runs a core prepared for blocks of up to N samples (N the power of two at or above the prepared host
// size B) for a host whose blocks have any size.
//
// When B = N the core takes every host block as it comes and adds no delay: the core keeps its own
// frames, so a short block changes nothing in time. A block longer than B breaks the caller's side (the
// processor slices a host's blocks to B): on this way it comes out silent and the core does not run. When B is not a power
// of two the core runs on whole blocks of N gathered in an input FIFO; the moment it fills, the core runs
// and its N output samples are handed out one per incoming sample: a constant delay of N - 1 for every
// block sequence. Either way the delay is fixed at preparation.
//
// Core needs prepareToProcess (double rate, size_t maxBlock, bool force) and
// process (const float* const* in, size_t numIn, float* const* out, size_t numOut, size_t n); rest (size_t n)
// where the adapter rests.
//
// Threads: prepare and reset on the host's calling thread, never during process; process on the audio thread.
// getDelaySamples may be read from any thread.
template <typename Core> class BasicBlockSizeAdapter
{
public:
    static constexpr int numCoreInputs = 2;
    static constexpr int numCoreOutputs = 4;

    // Until a core is set, process does nothing.
    void setCore (Core* newCore) noexcept { core = newCore; }

    // Whether prepare (rate, hostBlock) would size and prime everything afresh.
    bool needsPreparation (double rate, int hostBlock) const noexcept
    {
        return hostBlock != hostBlockSize || rate != sampleRate || inFifo.getNumChannels() != numCoreInputs ||
               outFifo.getNumChannels() != numCoreOutputs;
    }

    // Sizes the FIFOs for host blocks up to hostBlock, prepares the core at the power-of-two size and feeds
    // it about one second of silence, so that the first real block meets a settled patch. A call that
    // changes neither the rate nor the block size does nothing. Returns whether it prepared afresh.
    // May allocate; never call from the audio thread.
    bool prepare (double rate, int hostBlock)
    {
        const bool fresh = needsPreparation (rate, hostBlock);
        sampleRate = rate;
        if (!fresh)
            return false;

        hostBlockSize = hostBlock;
        blockSize = nextPowerOfTwoBlock (hostBlock);
        delaySamples.store (delayForHostBlock (hostBlock), std::memory_order_relaxed);
        inFifo.setSize (numCoreInputs, blockSize);
        outFifo.setSize (numCoreOutputs, blockSize);
        if (core != nullptr)
            core->prepareToProcess (rate, static_cast<std::size_t> (blockSize), false);

        reset();
        if (rate > 0.0 && blockSize > 0)
            prime();
        reset();
        return true;
    }

    // Empties both FIFOs.
    void reset() noexcept
    {
        inFifo.clear();
        outFifo.clear();
        fill = 0;
    }

    // Inputs and outputs may be the same channel arrays. Only the first two inputs and four outputs are used.
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                  int numSamples) noexcept
    {
        if (core == nullptr || numSamples <= 0 || blockSize == 0)
            return;

        if (direct())
        {
            const int outs = std::min (numOutputs, numCoreOutputs);
            if (numSamples > blockSize)
            {
                for (int ch = 0; ch < outs; ++ch)
                    std::fill_n (outputs[ch], numSamples, 0.0f);
                return;
            }
            const auto ins = static_cast<std::size_t> (std::min (numInputs, numCoreInputs));
            core->process (inputs, ins, outputs, static_cast<std::size_t> (outs),
                           static_cast<std::size_t> (numSamples));
            return;
        }

        for (int pos = 0; pos < numSamples;)
        {
            const int count = std::min (numSamples - pos, blockSize - fill);
            gather (inputs, numInputs, pos, count);
            pos += hand (outputs, numOutputs, pos, count);
        }
    }

    // numSamples of silence whose output the caller does not take (it answers them with zeros): the core
    // rests (Core::rest (n)) on the very blocks process would run it on, so its time moves on alike; the
    // FIFOs take the silence, so a block after the rest finds what process would have left there, give or
    // take the died-away output the rest did not compute.
    void rest (int numSamples) noexcept
    {
        if (core == nullptr || numSamples <= 0 || blockSize == 0)
            return;
        if (direct())
        {
            core->rest (static_cast<std::size_t> (numSamples));
            return;
        }
        for (int pos = 0; pos < numSamples;)
        {
            const int count = std::min (numSamples - pos, blockSize - fill);
            for (int ch = 0; ch < numCoreInputs; ++ch)
                inFifo.clear (ch, fill, count);
            fill += count;
            pos += count;
            if (fill == blockSize)
            {
                core->rest (static_cast<std::size_t> (blockSize));
                outFifo.clear();
                fill = 0;
            }
        }
    }

    // The delay the adapter adds to the core's own: 0 when the prepared size is a power of two, N - 1
    // otherwise.
    int getDelaySamples() const noexcept { return delaySamples.load (std::memory_order_relaxed); }

    // The delay that prepare (rate, hostBlock) sets up.
    static int delayForHostBlock (int hostBlock) noexcept
    {
        const int n = nextPowerOfTwoBlock (hostBlock);
        return n == hostBlock ? 0 : n - 1;
    }

private:
    bool direct() const noexcept { return hostBlockSize == blockSize; }

    void prime()
    {
        // As processBlock runs it: state a rate change keeps decays through the silence into denormals,
        // which would slow the priming several times over; flushed, they read as the zeros they are.
        juce::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> silence (numCoreInputs, hostBlockSize);
        for (int k = 0; static_cast<double> (k) < sampleRate / hostBlockSize; ++k)
        {
            silence.clear();
            process (silence.getArrayOfWritePointers(), numCoreInputs, silence.getArrayOfWritePointers(),
                     numCoreInputs, hostBlockSize);
        }
    }

    void gather (const float* const* inputs, int numInputs, int pos, int count) noexcept
    {
        const int present = std::clamp (numInputs, 0, numCoreInputs);
        for (int ch = 0; ch < present; ++ch)
            inFifo.copyFrom (ch, fill, inputs[ch] + pos, count);
        for (int ch = present; ch < numCoreInputs; ++ch)
            inFifo.clear (ch, fill, count);
    }

    // The sample that brings the input FIFO to fill f (1 <= f < N) takes output sample f of the last core
    // block; the one that completes it takes sample 0 of the new block. Returns count.
    int hand (float* const* outputs, int numOutputs, int pos, int count) noexcept
    {
        const int channels = std::min (numOutputs, numCoreOutputs);
        const bool completes = fill + count == blockSize;
        const int fromOld = completes ? count - 1 : count;

        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (outFifo.getReadPointer (ch) + fill + 1, fromOld, outputs[ch] + pos);

        if (!completes)
        {
            fill += count;
            return count;
        }

        core->process (inFifo.getArrayOfReadPointers(), numCoreInputs, outFifo.getArrayOfWritePointers(),
                       numCoreOutputs, static_cast<std::size_t> (blockSize));
        for (int ch = 0; ch < channels; ++ch)
            outputs[ch][pos + count - 1] = outFifo.getSample (ch, 0);
        fill = 0;
        return count;
    }

    Core* core = nullptr;
    juce::AudioBuffer<float> inFifo;
    juce::AudioBuffer<float> outFifo;
    int fill = 0;
    int hostBlockSize = 0;
    int blockSize = 0;
    double sampleRate = 0.0;
    std::atomic<int> delaySamples{0};
};

} // namespace ZK
