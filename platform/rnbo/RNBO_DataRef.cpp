/*
 * Keeps a patch's named byte memory, which grows to the largest size asked for while keeping its
 * old content, and an interleaved double view over it. A Float64Buffer reads the memory pointer,
 * channel count and frame count from its DataRef, so it must refresh after any allocateIfNeeded
 * that may have moved the memory.
 */
#include "platform/rnbo/RNBO_DataRef.h"

#include <algorithm>
#include <cstring>

namespace RNBO
{

namespace
{
std::string textOrEmpty (const char* text)
{
    // A null text becomes an empty string, because building a std::string from null is undefined.
    return text == nullptr ? std::string() : std::string (text);
}
} // namespace

void DataRef::setName (const char* newName)
{
    name = textOrEmpty (newName);
}

void DataRef::setFile (const char* newFile)
{
    file = textOrEmpty (newFile);
}

void DataRef::setType (const char* typeTag)
{
    type = textOrEmpty (typeTag);
}

void DataRef::requestSize (std::size_t bytes, Index numChannels) noexcept
{
    // Bytes only grow (asking 4096 and then 1024 keeps 4096); channels take the latest request, at
    // least 1.
    requestedBytes = std::max (requestedBytes, bytes);
    channels = std::max<Index> (numChannels, 1);
}

bool DataRef::allocateIfNeeded()
{
    bool changed = false;
    if (requestedBytes > sizeBytes)
    {
        std::unique_ptr<char[]> grown (new char[requestedBytes]);
        if (sizeBytes > 0)
            std::memcpy (grown.get(), memory.get(), sizeBytes);
        // Only the grown tail is zeroed; the old bytes were copied above.
        std::memset (grown.get() + sizeBytes, 0, requestedBytes - sizeBytes);
        memory = std::move (grown);
        sizeBytes = requestedBytes;
        changed = true;
    }
    // Clearing comes after growth, so it wipes the kept content too.
    if (zeroRequested)
    {
        if (sizeBytes > 0)
            std::memset (memory.get(), 0, sizeBytes);
        zeroRequested = false;
    }
    return changed;
}

Float64Buffer::Float64Buffer (DataRef& reference) noexcept : ref (&reference)
{
    refresh();
}

void Float64Buffer::requestSize (Index numFrames, Index numChannels) noexcept
{
    numChannels = std::max<Index> (numChannels, 1);
    // For example, 100 frames of 2 channels ask for 1600 bytes.
    ref->requestSize (numFrames * numChannels * sizeof (SampleValue), numChannels);
}

bool Float64Buffer::allocateIfNeeded()
{
    const bool changed = ref->allocateIfNeeded();
    refresh();
    return changed;
}

void Float64Buffer::refresh() noexcept
{
    channels = std::max<Index> (ref->getChannels(), 1);
    // 1600 bytes over 2 channels give 100 frames; integer division drops any partial frame.
    frames = ref->getSizeInBytes() / (sizeof (SampleValue) * channels);
    samples = frames > 0 ? reinterpret_cast<SampleValue*> (ref->getData()) : nullptr;
}

void Float64Buffer::setZero() noexcept
{
    if (samples != nullptr)
        std::fill (samples, samples + frames * channels, 0.0);
}

SampleValue Float64Buffer::getSample (Index channel, Index frame) const noexcept
{
    if (samples == nullptr || channel >= channels || frame >= frames)
        return 0.0;
    // Interleaved: frame 3, channel 1 of 2 channels is sample 7.
    return samples[frame * channels + channel];
}

void Float64Buffer::setSample (Index channel, Index frame, SampleValue value) noexcept
{
    if (samples != nullptr && channel < channels && frame < frames)
        samples[frame * channels + channel] = value;
}

void initDataRef (DataRef& ref, const char* name)
{
    ref.setName (name);
    ref.setFile (nullptr);
    ref.setType ("buffer~");
}

} // namespace RNBO
